// What the user reads when a browser sign-in cannot be completed.
export const signInMessages = {
  stateMismatch: "Giriş doğrulanamadı (güvenlik uyuşmazlığı). Lütfen tekrar deneyin.",
  exchangeStatus: (status: number) => `Giriş tamamlanamadı (sunucu ${status} döndürdü). Lütfen tekrar deneyin.`,
  exchangeShape: "Giriş tamamlanamadı (beklenmeyen sunucu yanıtı). Uygulama sürümünüz eski olabilir.",
  callbackException: "Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin.",
};
