// Starts the reference workspace server from the command line and prints the demo accounts.
// Flags win over environment variables: --http-port / TARNWICK_HTTP_PORT (8080),
// --https-port / TARNWICK_HTTPS_PORT (8443), --no-https, --host, --dist, --test-mode /
// TARNWICK_TEST_MODE=1, --access-ttl SECONDS, --mode production|development,
// --no-owner (start before the first administrator exists: prints the one-time owner link),
// --updates-dir / TARNWICK_UPDATES_DIR (the folder served under "/updates/hq/"),
// and TARNWICK_DEMO_PASSWORD for the demo accounts' password.
import { parseArgs } from 'node:util';
import { startServer } from './server.ts';

function port(text: string | undefined, fallback: number, name: string): number {
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0 || value > 65535)
    throw new Error(`${name}: not a port: ${text}`);
  return value;
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      host: { type: 'string' },
      'http-port': { type: 'string' },
      'https-port': { type: 'string' },
      'no-https': { type: 'boolean', default: false },
      dist: { type: 'string' },
      'updates-dir': { type: 'string' },
      'test-mode': { type: 'boolean', default: false },
      'access-ttl': { type: 'string' },
      mode: { type: 'string' },
      'no-owner': { type: 'boolean', default: false },
    },
  });
  const env = process.env;
  const mode = values.mode ?? 'development';
  if (mode !== 'production' && mode !== 'development') throw new Error(`--mode: ${mode}`);
  const accessTtl = values['access-ttl'] === undefined ? undefined : Number(values['access-ttl']);
  if (accessTtl !== undefined && !(Number.isInteger(accessTtl) && accessTtl > 0)) {
    throw new Error(`--access-ttl: not a number of seconds: ${values['access-ttl']}`);
  }
  const demoPassword = env.TARNWICK_DEMO_PASSWORD || undefined;
  const testMode = values['test-mode'] || env.TARNWICK_TEST_MODE === '1';

  const server = await startServer({
    host: values.host,
    httpPort: port(values['http-port'] ?? env.TARNWICK_HTTP_PORT, 8080, 'HTTP port'),
    httpsPort: values['no-https']
      ? null
      : port(values['https-port'] ?? env.TARNWICK_HTTPS_PORT, 8443, 'HTTPS port'),
    distDir: values.dist,
    updatesDir: values['updates-dir'] ?? (env.TARNWICK_UPDATES_DIR || undefined),
    testMode,
    accessTtlSeconds: accessTtl,
    mode,
    demoPassword,
    ownerless: values['no-owner'],
  });

  const lines = ['Tarnwick HQ devserver', `  browser: ${server.httpUrl}/`];
  lines.push(
    server.httpsUrl
      ? `  desktop: ${server.httpsUrl}  (API under /hq-api/api/v1)`
      : '  desktop: HTTPS off',
  );
  if (testMode) lines.push('  test mode: /__test__/ endpoints on');
  lines.push('', `Demo accounts (password: ${server.workspace.options.demoPassword})`);
  for (const member of server.workspace.members.values()) {
    const role = member.roles.join(',').padEnd(9);
    const key = member.totpSecret ?? '(none)';
    lines.push(`  ${role} ${member.name}  ${member.email.padEnd(26)} authenticator key ${key}`);
  }
  const ownerLink = server.ownerSetupLink();
  if (ownerLink) {
    // The operator's console is how the one-time link reaches the first administrator.
    lines.push('', 'No owner yet. Open this one-time link to activate the owner account:');
    lines.push(`  ${ownerLink}`);
  }
  console.log(`${lines.join('\n')}\n`);
  // One machine-readable line for scripts and tests that start the server with port 0.
  console.log(
    `DEVSERVER_READY ${JSON.stringify({ http: server.httpUrl, https: server.httpsUrl })}`,
  );

  const shutdown = () => {
    void server.close().then(() => process.exit(0));
  };
  process.once('SIGINT', shutdown);
  process.once('SIGTERM', shutdown);
}

main().catch((error: unknown) => {
  console.error(`devserver: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
