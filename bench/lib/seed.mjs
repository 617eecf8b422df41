// Big lists for the benchmarks, put in through the API of a test-mode devserver.
const JUNHO = { email: 'junho.lee@tarnwick.kr' };

/** `messages` messages in # 플랫폼-운영, one to three lines long so rows differ in height. */
export async function fillConversation(server, messages) {
  const code = (await server.api('GET', `/__test__/otp?email=${encodeURIComponent(JUNHO.email)}`))
    .code;
  const login = await server.api('POST', '/api/v1/auth/login', {
    email: JUNHO.email,
    password: 'tarnwick-demo-2026',
    otp: code,
  });
  const post = (index) =>
    fetch(`${server.url}/api/v1/channels/platform-ops/messages`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${login.access_token}`,
      },
      body: JSON.stringify({
        body: `메시지 ${index} — 긴 대화의 한 줄입니다. `.repeat(1 + (index % 3)),
        parent_id: null,
      }),
    });
  for (let index = 0; index < messages; index += 50)
    await Promise.all(Array.from({ length: 50 }, (_, step) => post(index + step)));
}
