import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// findBy and waitFor give up after this long. It only ends a wait for
// something that never comes: on a loaded machine one step of a screen (a
// render, a page of the fake server's answer) takes tens of seconds.
configure({ asyncUtilTimeout: 120_000 });

afterEach(() => cleanup());
