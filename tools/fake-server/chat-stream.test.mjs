// node --test tools/fake-server/: the assistant's streaming endpoint over a real socket.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createFakeServer } from "./server.mjs";

async function withServer(run) {
  const server = await createFakeServer({ port: 0, quiet: true, chatChunkDelayMs: 0 });
  try {
    await run(server, server.backend.issueSession().accessToken);
  } finally {
    await server.close();
  }
}

function ask(server, token, text, extra = {}) {
  return fetch(`${server.url}/api/dashboard/ai/chat`, {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: JSON.stringify({
      conversationId: "aic_kadikoy",
      modelId: "gpt-6.1-sol",
      id: "chat-1",
      trigger: "submit-message",
      messages: [{ id: "u1", role: "user", parts: [{ type: "text", text }] }],
      ...extra,
    }),
  });
}

function events(body) {
  return body
    .split("\n\n")
    .filter((block) => block.startsWith("data: "))
    .map((block) => block.slice(6))
    .map((data) => (data === "[DONE]" ? data : JSON.parse(data)));
}

test("an answer streams reasoning, a tool call, text and sources, then ends", async () => {
  await withServer(async (server, token) => {
    const response = await ask(server, token, "Hafta sonu hava nasıl?");
    assert.equal(response.status, 200);
    assert.equal(response.headers.get("content-type"), "text/event-stream");
    const chunks = events(await response.text());
    const types = chunks.map((c) => (c === "[DONE]" ? c : c.type));
    for (const type of ["start", "reasoning-delta", "tool-input-available", "text-delta", "message-metadata", "finish"])
      assert.ok(types.includes(type), type);
    assert.equal(types.at(-1), "[DONE]");
    const metadata = chunks.find((c) => c.type === "message-metadata").messageMetadata;
    assert.equal(metadata.groundingMetadata.groundingChunks.length, 2);
    const text = chunks.filter((c) => c.type === "text-delta").map((c) => c.delta).join("");

    const stored = await server.backend.fetch(
      new Request(`${server.url}/api/rpc/aiChat/getConversation`, {
        method: "POST",
        headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
        body: JSON.stringify({ json: { id: "aic_kadikoy" } }),
      }),
    );
    const { json } = await stored.json();
    assert.deepEqual(json.messages.slice(-2).map((m) => [m.role, m.content]), [["user", "Hafta sonu hava nasıl?"], ["assistant", text]]);
  });
});

test("a cut-off answer ends the connection without a finish", async () => {
  await withServer(async (server, token) => {
    const response = await ask(server, token, "bağlantı kopsun");
    assert.equal(response.status, 200);
    await assert.rejects(response.text());
  });
});

test("refuses a missing session and an unknown conversation", async () => {
  await withServer(async (server, token) => {
    assert.equal((await ask(server, "wrong", "merhaba")).status, 401);
    const unknown = await ask(server, token, "merhaba", { conversationId: "aic_yok" });
    assert.equal(unknown.status, 404);
    assert.equal(await unknown.text(), "Konuşma bulunamadı");
  });
});
