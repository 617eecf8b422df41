// A program's whole process tree read from /proc: the CPU time it has used, and finding a process
// by its command line (Chromium's browser process, which Playwright does not name).
import { readdirSync, readFileSync } from 'node:fs';

const TICKS_PER_SECOND = 100;

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return text.slice(text.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null; // ended between the listing and the read
  }
}

function processes() {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number);
}

/** `root` and every process below it. */
export function tree(root) {
  const children = new Map();
  for (const pid of processes()) {
    const parent = Number(stat(pid)?.[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const found = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

/** The CPU time, in milliseconds, the tree under `root` has used so far (user and system). */
export function cpuMs(root) {
  let ticks = 0;
  for (const pid of tree(root)) {
    const fields = stat(pid);
    if (fields) ticks += Number(fields[11]) + Number(fields[12]);
  }
  return (ticks * 1000) / TICKS_PER_SECOND;
}

/** The first process whose command line has every one of `parts` and none of `without`. */
export function findProcess(parts, without = []) {
  for (const pid of processes()) {
    let line;
    try {
      line = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
    } catch {
      continue;
    }
    if (parts.every((part) => line.includes(part)) && !without.some((part) => line.includes(part)))
      return pid;
  }
  return null;
}

/** The proportional set size of the tree under `root`, in MiB. */
export function treePssMiB(root) {
  let kib = 0;
  for (const pid of tree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      kib += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended between the listing and the read
    }
  }
  return kib / 1024;
}

/**
 * Each process of the tree under `root` with its name and its proportional and anonymous memory
 * in MiB: what the tree's figure is made of.
 */
export function treeProcessesMiB(root) {
  const found = [];
  for (const pid of tree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) =>
        Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      found.push({ pid, name, pss: field('Pss'), anon: field('Anonymous') });
    } catch {
      // ended between the listing and the read
    }
  }
  return found;
}
