import { startDevserver, CEO, PASSWORD, totp } from '../../e2e/browser/harness.mjs';
import { startWebKit } from './webkit.mjs';
import { signInInPage, frameGaps, openScreen } from './page.mjs';

const server = await startDevserver();
const env = process.env.DIAG_ENV ? Object.fromEntries(process.env.DIAG_ENV.split(',').map((kv) => kv.split('='))) : {};
const web = await startWebKit(`${server.url}/`, { cpu: process.env.GL ? false : true, env });
try {
  await web.waitFor(() => !!document.querySelector('.login-card form'), null, { what: 'sign-in' });
  const otp = (await server.api('GET', `/__test__/otp?email=${encodeURIComponent(CEO.email)}`)).code;
  await web.evaluate(signInInPage, { email: CEO.email, password: PASSWORD, otp });
  await new Promise((r) => setTimeout(r, 3000));
  const idle = await web.evaluate(frameGaps, { count: 60 });
  console.log('home idle rAF gaps median', idle[30].toFixed(1), 'p95', idle[57].toFixed(1));
  console.log('chat open', await web.evaluate(openScreen, { name: '사내 채팅', ready: '.chat-messages textarea, textarea' }));
  await new Promise((r) => setTimeout(r, 1500));
  const typing = await web.evaluate(frameGaps, { count: 40, action: 'type', selector: 'textarea' });
  console.log('chat typing gaps median', typing[20].toFixed(1), 'p95', typing[38].toFixed(1));
  const still = await web.evaluate(frameGaps, { count: 40 });
  console.log('chat idle rAF gaps median', still[20].toFixed(1), 'p95', still[38].toFixed(1));
  if (process.env.HOLD) await new Promise((r) => setTimeout(r, Number(process.env.HOLD)));
  if (process.env.SHOT) (await import('node:child_process')).execFileSync('import', ['-window', 'root', process.env.SHOT]);
  if (process.env.PERF) setTimeout(() => (globalThis.perfRun = (async () => { const cp = await import('node:child_process'); cp.execFileSync('perf', ['record', '-a', '-F', '499', '-o', process.env.PERF, '--', 'sleep', '6'], { stdio: 'ignore' }); })()), 2000);
  if (process.env.EXTRA) console.log(await web.evaluate(new Function('return ' + process.env.EXTRA)(), null));
} finally {
  console.error(web.errors().slice(-3000));
  await web.close();
  await server.stop();
}
