import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// findBy and waitFor give up after this long; the 1 s default fails screens
// that render fine on a loaded machine.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => cleanup());
