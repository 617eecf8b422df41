import { readFileSync } from 'node:fs';
import {
  createServer as createHttpServer,
  type IncomingMessage,
  type Server,
  type ServerResponse,
} from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { WorkspaceMode } from '@tarnwick/contract/auth';
import { applyCors } from './http/cors.ts';
import { HttpError, METHOD_NOT_ALLOWED, SERVER_FAILURE } from './http/errors.ts';
import { send, type Reply } from './http/reply.ts';
import { RequestKeys } from './http/requestKeys.ts';
import { serveStatic } from './http/static.ts';
import { apiRouter, siteMounts } from './routes/index.ts';
import { DEFAULT_DEMO_PASSWORD } from './seed.ts';
import { FaultInjector, faultReply } from './testing/faults.ts';
import { testRouter, type TestControls } from './testing/routes.ts';
import { Workspace } from './workspace.ts';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

export const DEFAULT_CERT = resolve(repoRoot, '.local/certs/devserver.crt');
export const DEFAULT_KEY = resolve(repoRoot, '.local/certs/devserver.key');
/** Where scripts/release-bundle writes the manifest and packages served under "/updates/hq/". */
export const DEFAULT_UPDATES_DIR = resolve(repoRoot, '.local/updates/hq');

export interface ServerOptions {
  /** Loopback by default: the demo accounts must not be reachable from the network. */
  host?: string;
  /** 0 picks a free port. */
  httpPort?: number;
  /** null serves no HTTPS at all. */
  httpsPort?: number | null;
  /** PEM certificate and key; by default the machine's demo pair made by scripts/dev-cert. */
  tls?: { cert: string | Buffer; key: string | Buffer };
  distDir?: string;
  /** Folder of the update manifest and packages; DEFAULT_UPDATES_DIR when not given. */
  updatesDir?: string;
  testMode?: boolean;
  accessTtlSeconds?: number;
  mode?: WorkspaceMode;
  demoPassword?: string;
  /** Start with no active owner; the owner's one-time setup link is then in `ownerSetupLink`. */
  ownerless?: boolean;
  /** The clock for tokens and authenticator codes; tests move it instead of waiting. */
  now?: () => number;
  /** Called with unexpected failures; the client only ever sees a generic text. */
  onError?: (error: unknown) => void;
}

export interface RunningServer {
  workspace: Workspace;
  httpUrl: string;
  httpsUrl: string | null;
  /** The browser address that activates the owner, while the workspace has none; else null. */
  ownerSetupLink(): string | null;
  close(): Promise<void>;
}

const API_PREFIXES = ['/hq-api/api/v1', '/api/v1'];

function apiPath(path: string): string | null {
  for (const prefix of API_PREFIXES) {
    if (path === prefix) return '/';
    if (path.startsWith(`${prefix}/`)) return path.slice(prefix.length);
  }
  return null;
}

function errorReply(error: unknown, onError: (error: unknown) => void): Reply {
  if (error instanceof HttpError)
    return { status: error.status, body: { detail: error.detail }, headers: error.headers };
  onError(error);
  return { status: 500, body: { detail: SERVER_FAILURE } };
}

function listen(server: Server, port: number, host: string): Promise<number> {
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      server.off('error', fail);
      done((server.address() as AddressInfo).port);
    });
  });
}

function stop(server: Server): Promise<void> {
  return new Promise((done) => {
    server.close(() => done());
    server.closeAllConnections();
  });
}

function loadTls(options: ServerOptions): { cert: string | Buffer; key: string | Buffer } {
  if (options.tls) return options.tls;
  try {
    return { cert: readFileSync(DEFAULT_CERT), key: readFileSync(DEFAULT_KEY) };
  } catch {
    throw new Error(
      `No demo certificate at ${DEFAULT_CERT}: run scripts/dev-cert, or start without HTTPS`,
    );
  }
}

function urlOf(scheme: string, host: string, port: number): string {
  return `${scheme}://${host.includes(':') ? `[${host}]` : host}:${port}`;
}

export async function startServer(options: ServerOptions = {}): Promise<RunningServer> {
  const host = options.host ?? '127.0.0.1';
  const distDir = resolve(options.distDir ?? resolve(repoRoot, 'dist'));
  const onError = options.onError ?? ((error: unknown) => console.error('devserver:', error));
  const tls = options.httpsPort === null ? null : loadTls(options);
  const workspace = await Workspace.create({
    demoPassword: options.demoPassword ?? DEFAULT_DEMO_PASSWORD,
    accessTtlSeconds: options.accessTtlSeconds ?? 15 * 60,
    mode: options.mode ?? 'development',
    ownerless: options.ownerless ?? false,
    now: options.now,
  });
  const api = apiRouter();
  const requestKeys = new RequestKeys();
  const mounts = siteMounts({ updatesDir: resolve(options.updatesDir ?? DEFAULT_UPDATES_DIR) });
  const controls: TestControls | null = options.testMode
    ? { faults: new FaultInjector(), calls: [] }
    : null;
  const testing = controls && testRouter(controls);

  function record(request: IncomingMessage, path: string, query: URLSearchParams): void {
    if (!controls) return;
    const search = query.toString();
    controls.calls.push({
      method: request.method ?? '',
      path: search ? `${path}?${search}` : path,
      authorization: request.headers.authorization ?? '',
      userAgent: request.headers['user-agent'] ?? '',
      at: workspace.now(),
    });
    if (controls.calls.length > 1000) controls.calls.shift();
  }

  async function handleApi(
    request: IncomingMessage,
    path: string,
    query: URLSearchParams,
  ): Promise<Reply> {
    if (controls) {
      record(request, path, query);
      const fault = controls.faults.take(request.method ?? '', path);
      if (fault) {
        await controls.faults.delay(fault.delay_ms);
        const injected = faultReply(fault);
        if (injected) return injected;
      }
    }
    return requestKeys.answer(request, path, () => api.handle(request, path, query, workspace));
  }

  async function route(request: IncomingMessage): Promise<Reply> {
    const url = new URL(request.url ?? '/', 'http://devserver.invalid');
    const path = url.pathname;
    if (testing && path.startsWith('/__test__/')) {
      return testing.handle(request, path.slice('/__test__'.length), url.searchParams, workspace);
    }
    const endpoint = apiPath(path);
    if (endpoint !== null) return handleApi(request, endpoint, url.searchParams);
    const mount = mounts.find((candidate) => path.startsWith(candidate.prefix));
    if (mount) {
      // Logged with the full path: the update checks of a running shell are what tests look for.
      record(request, path, url.searchParams);
      return mount.handle(request, path.slice(mount.prefix.length), workspace);
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      return { status: 405, body: { detail: METHOD_NOT_ALLOWED } };
    }
    return serveStatic(distDir, path);
  }

  const handler = (request: IncomingMessage, response: ServerResponse) => {
    if (applyCors(request, response)) return;
    route(request)
      .catch((error: unknown) => errorReply(error, onError))
      .then((reply) => send(response, reply))
      .catch(onError);
  };

  const httpServer = createHttpServer(handler);
  const httpsServer = tls ? createHttpsServer({ cert: tls.cert, key: tls.key }, handler) : null;
  const started: Server[] = [];
  try {
    const httpPort = await listen(httpServer, options.httpPort ?? 8080, host);
    started.push(httpServer);
    let httpsUrl: string | null = null;
    if (httpsServer) {
      const httpsPort = await listen(httpsServer, options.httpsPort ?? 8443, host);
      started.push(httpsServer);
      httpsUrl = urlOf('https', host, httpsPort);
    }
    const httpUrl = urlOf('http', host, httpPort);
    return {
      workspace,
      httpUrl,
      httpsUrl,
      ownerSetupLink() {
        const token = workspace.ownerSetupToken;
        return token === null ? null : `${httpUrl}/#/setup?token=${encodeURIComponent(token)}`;
      },
      async close() {
        controls?.faults.stop();
        await Promise.all(started.map(stop));
      },
    };
  } catch (error) {
    await Promise.all(started.map(stop));
    throw error;
  }
}
