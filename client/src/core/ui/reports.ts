import { useSyncExternalStore } from 'react';
import { sessionStore } from '../api/client';
import { announce } from './liveRegion';

/**
 * - `done`: the write succeeded;
 * - `error`: it was refused, or could not be sent;
 * - `unknown`: it was sent but its answer was lost: it may have been stored.
 */
export type ReportTone = 'done' | 'error' | 'unknown';

/** A value the person must be able to copy, shown once (an invitation's token). */
export interface ReportSecret {
  label: string;
  value: string;
}

export interface FrameReport {
  id: number;
  tone: ReportTone;
  /** What the write was, e.g. "업무 저장". */
  title: string;
  text: string;
  /** The route the write was made from, where its kept draft waits; "" when there is none. */
  path: string;
  secret?: ReportSecret;
}

type Listener = () => void;

let reports: readonly FrameReport[] = [];
let lastId = 0;
const listeners = new Set<Listener>();

function publish(next: readonly FrameReport[]) {
  reports = next;
  for (const listener of listeners) listener();
}

/**
 * Hands a write's outcome to the frame, for a write whose screen is gone: the frame shows it
 * wherever the person is now, until they dismiss it, and it is announced at once.
 */
export function reportToFrame(report: Omit<FrameReport, 'id'>): FrameReport {
  lastId += 1;
  const kept: FrameReport = { ...report, id: lastId };
  publish([...reports, kept]);
  announce(`${report.title}: ${report.text}`, report.tone === 'done' ? 'polite' : 'assertive');
  return kept;
}

export function dismissReport(id: number): void {
  publish(reports.filter((report) => report.id !== id));
}

export function frameReports(): readonly FrameReport[] {
  return reports;
}

function subscribe(listener: Listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useFrameReports(): readonly FrameReport[] {
  return useSyncExternalStore(subscribe, frameReports);
}

// Reports belong to the member who made the writes: a sign-out ends them, a token included.
sessionStore.subscribe(() => {
  if (sessionStore.getState().user === null && reports.length > 0) publish([]);
});
