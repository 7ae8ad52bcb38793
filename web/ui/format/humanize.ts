// The label of a key that has no Turkish label: "social_content" -> "Social Content".
export function humanizeKey(key: string | null | undefined): string {
  return (key ?? "")
    .split(/[_-]/)
    .filter((part) => part.length > 0)
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join(" ");
}

// A vocabulary lookup: the Turkish label, else the humanised key, else nothing.
export function vocabularyLabel(labels: Readonly<Record<string, string>>, key: string | null | undefined): string {
  if (!key) return "";
  return Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : humanizeKey(key);
}
