// One icon a task type, drawn in the type's colour.
import {
  Camera,
  CircleCheck,
  ClipboardList,
  Film,
  MapPin,
  Megaphone,
  Palette,
  PenTool,
  Share2,
  Sparkles,
  Users,
  type LucideIcon,
} from "lucide-react";
import { cn, taskTypeColour, textOnlyColour } from "@/ui";

export const taskTypeIcons: Readonly<Record<string, LucideIcon>> = {
  general: ClipboardList,
  shoot: Camera,
  video_production: Film,
  field_work: MapPin,
  design: Palette,
  copywriting: PenTool,
  social_content: Share2,
  meeting: Users,
  review: CircleCheck,
  influencer_content: Sparkles,
  ad_plan: Megaphone,
};

export function TaskTypeIcon({ type, className }: { type: string; className?: string }) {
  const Icon = taskTypeIcons[type] ?? ClipboardList;
  return <Icon data-slot="task-type-icon" data-type={type} className={cn("size-5 shrink-0", textOnlyColour(taskTypeColour(type)), className)} aria-hidden />;
}
