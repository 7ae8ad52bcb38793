// The task's comments: the thread in the server's order and a field to add one.
// A draft stays in the field until the server has taken it.
import * as React from "react";
import { MessageSquare, Send } from "lucide-react";
import { useAddTaskComment, type TaskComment } from "@/tasks";
import { Badge, Button, Card, CardContent, CardHeader, CardTitle, Checkbox, Label, Separator, Spinner, Textarea, formatRelative } from "@/ui";

export function TaskComments({
  taskId,
  comments,
  partnerAssigned,
}: {
  taskId: string;
  comments: readonly TaskComment[];
  partnerAssigned: boolean;
}) {
  const [draft, setDraft] = React.useState("");
  const [forPartner, setForPartner] = React.useState(false);
  const addComment = useAddTaskComment();
  const sending = addComment.isPending;
  const checkboxId = React.useId();

  const send = () => {
    const comment = draft.trim();
    if (comment === "" || sending) return;
    addComment.mutate(
      { taskId, comment, audience: partnerAssigned && forPartner ? "partner" : "internal" },
      {
        onSuccess: () => {
          setDraft("");
          setForPartner(false);
        },
      },
    );
  };

  return (
    <Card data-slot="task-comments">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <MessageSquare className="size-4" aria-hidden />
          Yorumlar ({comments.length})
        </CardTitle>
      </CardHeader>
      <CardContent className="space-y-4">
        <div className="flex items-end gap-2">
          <Textarea
            rows={2}
            value={draft}
            placeholder="Yorum yazın..."
            aria-label="Yorum yazın"
            disabled={sending}
            className="min-h-10 resize-none"
            onChange={(event) => setDraft(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
                event.preventDefault();
                send();
              }
            }}
          />
          <Button size="icon" aria-label="Yorumu gönder" disabled={sending || draft.trim() === ""} onClick={send}>
            {sending ? <Spinner /> : <Send aria-hidden />}
          </Button>
        </div>
        {partnerAssigned && (
          <div className="flex items-center gap-2">
            <Checkbox
              id={checkboxId}
              checked={forPartner}
              disabled={sending}
              onCheckedChange={(checked) => setForPartner(checked === true)}
            />
            <Label htmlFor={checkboxId} className="text-sm font-normal">
              Partnere görünür
            </Label>
          </div>
        )}
        {comments.length > 0 ? (
          <>
            <Separator />
            <ul className="space-y-4">
              {comments.map((comment) => (
                <li key={comment.id} data-slot="task-comment" className="space-y-1">
                  <div className="flex flex-wrap items-center gap-2 text-sm">
                    <span className="font-medium">{comment.userName || "Kullanıcı"}</span>
                    {comment.audience === "partner" && <Badge variant="outline">Partnere görünür</Badge>}
                    <span className="text-xs text-muted-foreground">{formatRelative(comment.createdAt)}</span>
                  </div>
                  <p className="text-sm whitespace-pre-wrap">{comment.comment}</p>
                </li>
              ))}
            </ul>
          </>
        ) : (
          <p className="text-sm text-muted-foreground">Henüz yorum yok</p>
        )}
      </CardContent>
    </Card>
  );
}
