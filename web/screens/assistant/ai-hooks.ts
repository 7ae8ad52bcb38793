import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { queryUtils } from "@/session/query-utils";
import { describeError } from "@/ui/format";
import { toast } from "@/ui/toaster";

export function useAiConversations() {
  return useQuery(queryUtils.aiChat.listConversations.queryOptions());
}

export function useAiConversation(id: string | null) {
  return useQuery({ ...queryUtils.aiChat.getConversation.queryOptions({ input: { id: id ?? "" } }), enabled: !!id });
}

export const conversationKey = (id: string) => queryUtils.aiChat.getConversation.queryKey({ input: { id } });
export const conversationListKey = () => queryUtils.aiChat.listConversations.queryKey();

export function useCreateAiConversation() {
  const queryClient = useQueryClient();
  return useMutation({
    ...queryUtils.aiChat.createConversation.mutationOptions(),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: conversationListKey() }),
    onError: (error) => toast.error("Konuşma oluşturulamadı", { description: describeError(error) }),
  });
}

export function useUpdateAiConversation() {
  const queryClient = useQueryClient();
  return useMutation({
    ...queryUtils.aiChat.updateConversation.mutationOptions(),
    onSuccess: (_ok, input) =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: conversationListKey() }),
        queryClient.invalidateQueries({ queryKey: conversationKey(input.id) }),
      ]),
    onError: (error) => toast.error("Konuşma güncellenemedi", { description: describeError(error) }),
  });
}

export function useRemoveAiConversation() {
  const queryClient = useQueryClient();
  return useMutation({
    ...queryUtils.aiChat.removeConversation.mutationOptions(),
    onSuccess: (_ok, input) => {
      queryClient.removeQueries({ queryKey: conversationKey(input.id) });
      toast.success("Konuşma silindi");
      return queryClient.invalidateQueries({ queryKey: conversationListKey() });
    },
    onError: () => toast.error("Konuşma silinemedi"),
  });
}
