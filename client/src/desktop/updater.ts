// The page's side of the shell's update component. The shell does the network, the signature check,
// the bundle swap and the restart; this file only turns its bridge operations into typed calls.
import { desktopGlobal, invoke, NativeCommandError, updatesEnabled } from './bridge';

const CHECK_TIMEOUT_MS = 15000;
const DOWNLOAD_TIMEOUT_MS = 180000;

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface PendingUpdate {
  readonly version: string;
  /** Release notes; the empty text when the manifest gives none. */
  readonly body: string;
  /** Settles once the package has arrived and passed the shell's signature check. */
  download(onProgress: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  /** Releases the pending update and any package the shell holds for it. */
  close(): Promise<void>;
}

export interface UpdaterAdapter {
  enabled(): boolean;
  version(): Promise<string>;
  /** Null when the running version is current. */
  check(): Promise<PendingUpdate | null>;
  /** The shell never answers: the process ends and the new version starts. */
  restart(): Promise<void>;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null;

const isHandle = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value);

const isByteCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0;

/** Channel payloads come from the shell, but a malformed one must not turn progress into NaN. */
export function readDownloadEvent(payload: unknown): DownloadEvent | null {
  if (!isRecord(payload)) return null;
  const data = isRecord(payload.data) ? payload.data : {};
  switch (payload.event) {
    case 'Started':
      return {
        event: 'Started',
        data: { contentLength: isByteCount(data.contentLength) ? data.contentLength : null },
      };
    case 'Progress':
      return isByteCount(data.chunkLength)
        ? { event: 'Progress', data: { chunkLength: data.chunkLength } }
        : null;
    case 'Finished':
      return { event: 'Finished' };
    default:
      return null;
  }
}

function openChannel(onMessage: (payload: unknown) => void): { id: number; close(): void } {
  const shell = desktopGlobal();
  if (!shell) throw new NativeCommandError('Not running inside Tarnwick HQ');
  const id = shell.channel(onMessage);
  return { id, close: () => shell.closeChannel(id) };
}

function pendingUpdate(rid: number, version: string, body: string): PendingUpdate {
  let packageRid: number | null = null;

  const releasePackage = async () => {
    if (packageRid === null) return;
    const held = packageRid;
    packageRid = null;
    await invoke('resource.close', { rid: held });
  };

  return {
    version,
    body,
    async download(onProgress) {
      // A second download would otherwise strand the first package inside the shell.
      await releasePackage();
      const channel = openChannel((payload) => {
        const event = readDownloadEvent(payload);
        if (event) onProgress(event);
      });
      try {
        const answer = await invoke('updater.download', {
          rid,
          timeoutMs: DOWNLOAD_TIMEOUT_MS,
          onEvent: channel.id,
        });
        if (!isHandle(answer)) throw new NativeCommandError('Malformed download answer');
        packageRid = answer;
      } finally {
        channel.close();
      }
    },
    async install() {
      if (packageRid === null) throw new NativeCommandError('No downloaded update');
      await invoke('updater.install', { rid, packageRid });
    },
    async close() {
      try {
        await releasePackage();
      } finally {
        await invoke('resource.close', { rid });
      }
    },
  };
}

export function createUpdaterAdapter(enabled: () => boolean = updatesEnabled): UpdaterAdapter {
  return {
    enabled,
    async version() {
      const answer = await invoke('app.version', {});
      if (typeof answer !== 'string') throw new NativeCommandError('Malformed version answer');
      return answer;
    },
    async check() {
      const answer = await invoke('updater.check', { timeoutMs: CHECK_TIMEOUT_MS });
      if (answer === null || answer === undefined) return null;
      if (!isRecord(answer) || !isHandle(answer.rid) || typeof answer.version !== 'string') {
        throw new NativeCommandError('Malformed update answer');
      }
      return pendingUpdate(
        answer.rid,
        answer.version,
        typeof answer.body === 'string' ? answer.body : '',
      );
    },
    async restart() {
      await invoke('process.restart', {});
    },
  };
}

export const updaterAdapter: UpdaterAdapter = createUpdaterAdapter();
