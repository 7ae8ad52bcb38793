// State a domain keeps beside the shared store, one copy per backend, made on
// first use from the domain's seed.
import type { Store } from "../store";

export function perStore<T>(seed: (store: Store) => T): (store: Store) => T {
  const states = new WeakMap<Store, T>();
  return (store) => {
    let state = states.get(store);
    if (!state) states.set(store, (state = seed(store)));
    return state;
  };
}
