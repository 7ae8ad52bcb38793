import { signedIn } from "./base";

export const profile = signedIn.profile.router({
  me: signedIn.profile.me.handler(({ context }) => ({
    id: context.user.id,
    identity: { id: context.user.id },
    name: context.user.name,
    email: context.user.email,
    image: context.user.image,
    roles: context.user.roles,
  })),
});
