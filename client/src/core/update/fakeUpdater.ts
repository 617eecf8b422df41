// A scripted stand-in for the shell's update component: each call stays pending until the test
// answers it, so a test can press buttons or fire timers while an operation is in flight.
import type { DownloadEvent, PendingUpdate, UpdaterAdapter } from '../../desktop/updater';

export interface Pending<T> {
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function pending<T>(list: Pending<T>[]): Promise<T> {
  return new Promise<T>((resolve, reject) => list.push({ resolve, reject }));
}

export class FakeUpdate implements PendingUpdate {
  readonly downloads: Pending<void>[] = [];
  readonly installs: Pending<void>[] = [];
  closes = 0;
  closeFails = false;
  progress: (event: DownloadEvent) => void = () => undefined;

  constructor(
    readonly version: string,
    readonly body = '',
    private readonly log: string[] = [],
  ) {}

  download(onProgress: (event: DownloadEvent) => void): Promise<void> {
    this.progress = onProgress;
    return pending(this.downloads);
  }

  install(): Promise<void> {
    return pending(this.installs);
  }

  close(): Promise<void> {
    this.log.push(`close ${this.version}`);
    this.closes += 1;
    return this.closeFails ? Promise.reject('Unknown resource') : Promise.resolve();
  }
}

export class FakeUpdater implements UpdaterAdapter {
  readonly checks: Pending<PendingUpdate | null>[] = [];
  /** What happened, in order: "version", "check", "close 1.1.0", "restart". */
  readonly log: string[] = [];
  runningVersion = '1.0.0';
  restarts = 0;

  constructor(private readonly desktop = true) {}

  enabled(): boolean {
    return this.desktop;
  }

  version(): Promise<string> {
    this.log.push('version');
    return Promise.resolve(this.runningVersion);
  }

  check(): Promise<PendingUpdate | null> {
    this.log.push('check');
    return pending(this.checks);
  }

  restart(): Promise<void> {
    this.log.push('restart');
    this.restarts += 1;
    // The real shell never answers: the process is replaced.
    return new Promise<void>(() => undefined);
  }

  offer(version: string, body = ''): FakeUpdate {
    return new FakeUpdate(version, body, this.log);
  }

  /** Answers the latest check. */
  answer(update: PendingUpdate | null | Error): void {
    const call = this.checks.at(-1);
    if (!call) throw new Error('no check is pending');
    if (update instanceof Error) call.reject(update.message);
    else call.resolve(update);
  }
}

/** Runs the store's awaited continuations; microtasks only, so it also works under fake timers. */
export async function settle(): Promise<void> {
  for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
}
