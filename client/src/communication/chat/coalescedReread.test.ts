// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { coalescedReread } from './coalescedReread';

/** A read that stays under way until `finish()`, counting how often it started. */
function slowRead(fail = false) {
  const state = { started: 0, finish: (): void => undefined };
  const read = () => {
    state.started += 1;
    return new Promise<void>((resolve, reject) => {
      state.finish = () => (fail ? reject(new Error('down')) : resolve());
    });
  };
  return { state, read };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('coalescedReread', () => {
  it('reads at once, and once more after the read for any number of asks meanwhile', async () => {
    const { state, read } = slowRead();
    const ask = coalescedReread(read);
    ask();
    expect(state.started).toBe(1);
    for (let times = 0; times < 10; times += 1) ask();
    expect(state.started).toBe(1);
    state.finish();
    await settle();
    expect(state.started).toBe(2);
    state.finish();
    await settle();
    expect(state.started).toBe(2);
    ask();
    expect(state.started).toBe(3);
  });

  it('goes on reading after a read fails', async () => {
    const { state, read } = slowRead(true);
    const ask = coalescedReread(read);
    ask();
    ask();
    state.finish();
    await settle();
    expect(state.started).toBe(2);
    state.finish();
    await settle();
    ask();
    expect(state.started).toBe(3);
  });
});
