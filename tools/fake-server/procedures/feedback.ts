import type { FeedbackCategory, FeedbackPriority } from "../../../web/contract/feedback";
import { signedIn } from "./base";

// A stand-in for the server's language-model step: a title from the first
// sentence, the category and priority from a few words.
export function analyseFeedback(text: string) {
  const cleaned = text.replace(/\s+/g, " ").trim();
  const lower = cleaned.toLocaleLowerCase("tr-TR");
  const firstSentence = cleaned.split(/(?<=[.!?])\s/)[0] ?? cleaned;
  const title = firstSentence.length > 60 ? `${firstSentence.slice(0, 57).trimEnd()}...` : firstSentence;
  let category: FeedbackCategory = "bug";
  if (/çalışmıyor|açılmıyor/.test(lower)) category = "not_working";
  else if (/öneri|keşke|eklense|olsa iyi/.test(lower)) category = "feature_request";
  else if (cleaned.endsWith("?")) category = "question";
  let priority: FeedbackPriority = "medium";
  if (/acil|hemen/.test(lower)) priority = "urgent";
  else if (/çök|kayboldu|silindi/.test(lower)) priority = "high";
  else if (category === "feature_request") priority = "low";
  const description = `Kullanıcının bildirimi: ${cleaned.charAt(0).toLocaleUpperCase("tr-TR")}${cleaned.slice(1)}`;
  return { title, description, category, priority, original_text: text };
}

export const feedback = signedIn.feedback.router({
  analyze: signedIn.feedback.analyze.handler(({ input }) => analyseFeedback(input.text)),
  submit: signedIn.feedback.submit.handler(() => ({ ok: true })),
});
