import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { sessionStore } from '../api/client';
import { testUser } from '../testing/users';
import { useDialogWrites } from './dialogWrites';
import { dismissReport, frameReports } from './reports';

/** A write whose answer the test gives when it wants. */
function pending<Answer>() {
  let resolve: (answer: Answer) => void = () => {};
  let reject: (error: Error) => void = () => {};
  const promise = new Promise<Answer>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve: (answer: Answer) => resolve(answer), reject: (e: Error) => reject(e) };
}

function shown<Opening>(opening: Opening | null): Opening {
  if (!opening) throw new Error('no dialog is open');
  return opening;
}

function setUp(label = '업무 저장') {
  const reportFailure = vi.fn();
  const hook = renderHook(() =>
    useDialogWrites<string, { title: string }>({
      label,
      keyOf: (subject) => subject,
      reportFailure,
      doneText: '저장했습니다.',
    }),
  );
  return { hook, reportFailure };
}

describe('useDialogWrites', () => {
  it('closes the opening that sent the write when it succeeds while shown', async () => {
    const { hook } = setUp();
    act(() => hook.result.current.open('task-7'));
    const write = pending<string>();
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = hook.result.current.run(
        shown(hook.result.current.shown),
        { title: 'a' },
        () => write.promise,
      );
    });
    await act(async () => {
      write.resolve('ok');
      await done;
    });
    expect(hook.result.current.shown).toBeNull();
    expect(hook.result.current.notice).toBe('');
  });

  it('leaves a later opening alone when an earlier one is answered after it closed', async () => {
    const { hook, reportFailure } = setUp();
    const [first, second] = [pending<string>(), pending<string>()];
    const runs: Promise<void>[] = [];
    for (const [index, subject] of ['task-7', 'task-8'].entries()) {
      act(() => hook.result.current.open(subject));
      act(() => {
        runs.push(
          hook.result.current
            .run(
              shown(hook.result.current.shown),
              { title: subject },
              () => (index === 0 ? first : second).promise,
            )
            .catch(() => undefined),
        );
        if (index === 0) hook.result.current.close();
      });
    }
    act(() => hook.result.current.close());
    act(() => hook.result.current.open('new'));
    const third = hook.result.current.shown;

    await act(async () => {
      first.resolve('ok');
      second.reject(new Error('권한이 없습니다.'));
      await Promise.all(runs);
    });
    expect(hook.result.current.shown).toBe(third);
    expect(hook.result.current.notice).toBe('저장했습니다.');
    expect(reportFailure).toHaveBeenCalledWith('권한이 없습니다.');

    // What the failed opening sent comes back with the next opening of the same subject only.
    act(() => hook.result.current.open('task-7'));
    expect(hook.result.current.shown?.kept).toBeUndefined();
    act(() => hook.result.current.open('task-8'));
    expect(hook.result.current.shown?.kept).toEqual({
      values: { title: 'task-8' },
      error: '권한이 없습니다.',
      requestKey: expect.any(String),
    });
    act(() => hook.result.current.open('task-8'));
    expect(hook.result.current.shown?.kept).toBeUndefined();
  });

  it('drops what a failed opening kept once a later opening of the subject is stored', async () => {
    const { hook } = setUp();
    const failed = pending<string>();
    act(() => hook.result.current.open('doc-3'));
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = hook.result.current
        .run(shown(hook.result.current.shown), { title: 'old' }, () => failed.promise)
        .catch(() => undefined);
      hook.result.current.close();
    });
    // Opened again while the first write runs: it starts from the stored record.
    act(() => hook.result.current.open('doc-3'));
    const second = shown(hook.result.current.shown);
    await act(async () => {
      failed.reject(new Error('요청 실패 (409)'));
      await first;
    });
    await act(() => hook.result.current.run(second, { title: 'new' }, () => Promise.resolve('ok')));

    act(() => hook.result.current.open('doc-3'));
    expect(hook.result.current.shown?.kept).toBeUndefined();
  });

  it('hands a failure to the opening still shown, which stays open', async () => {
    const { hook, reportFailure } = setUp();
    act(() => hook.result.current.open('new'));
    const opening = shown(hook.result.current.shown);
    await act(async () => {
      await expect(
        hook.result.current.run(opening, { title: 'x' }, () =>
          Promise.reject(new Error('요청 실패 (500)')),
        ),
      ).rejects.toThrow('요청 실패 (500)');
    });
    expect(hook.result.current.shown).toBe(opening);
    expect(reportFailure).toHaveBeenCalledWith('요청 실패 (500)');
  });

  it('lets the answer fill its opening instead of closing it, and still sees a late one', async () => {
    const { hook } = setUp();
    const seen: [string, boolean][] = [];
    act(() => hook.result.current.open('invite'));
    await act(async () => {
      await hook.result.current.run(
        shown(hook.result.current.shown),
        { title: '' },
        () => Promise.resolve('token-1'),
        (answer, stillShown) => {
          seen.push([answer, stillShown]);
          return 'stay';
        },
      );
    });
    expect(hook.result.current.shown?.subject).toBe('invite');

    const late = pending<string>();
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = hook.result.current.run(
        shown(hook.result.current.shown),
        { title: '' },
        () => late.promise,
        (answer, stillShown) => {
          seen.push([answer, stillShown]);
          return 'stay';
        },
      );
      hook.result.current.close();
    });
    await act(async () => {
      late.resolve('token-2');
      await done;
    });
    expect(seen).toEqual([
      ['token-1', true],
      ['token-2', false],
    ]);
  });
});

describe('a write that outlives its screen', () => {
  afterEach(() => {
    for (const report of frameReports()) dismissReport(report.id);
    sessionStore.set(null, '');
  });

  it("keeps the opening's request key with its draft when the answer is lost, for the next opening", async () => {
    const { hook } = setUp('lost');
    act(() => hook.result.current.open('new'));
    const first = shown(hook.result.current.shown);
    const lost = pending<string>();
    let sent: Promise<void> = Promise.resolve();
    act(() => {
      sent = hook.result.current.run(first, { title: '한 번만' }, () => lost.promise);
      hook.result.current.close();
    });
    await act(async () => {
      lost.reject(new ApiError('응답 없음', null, 'unknown'));
      await sent;
    });

    act(() => hook.result.current.open('new'));
    const retry = shown(hook.result.current.shown);
    expect(retry.requestKey).toBe(first.requestKey);
    expect(retry.kept?.values).toEqual({ title: '한 번만' });
    // Taken over once: a further opening is a new request.
    act(() => hook.result.current.open('new'));
    expect(hook.result.current.shown?.requestKey).not.toBe(first.requestKey);
  });

  it.each([
    [
      'a refusal',
      () => Promise.reject(new ApiError('마감된 기간입니다.', 409)),
      'error',
      '마감된 기간입니다.',
    ],
    [
      'an unknown outcome',
      () => Promise.reject(new ApiError('응답 없음', null, 'unknown')),
      'unknown',
      '응답 없음',
    ],
    ['a success', () => Promise.resolve({ token: 'inv-1' }), 'done', '저장했습니다.'],
  ] as const)('reports %s in the frame once the screen is gone', async (_, answer, tone, text) => {
    sessionStore.set(testUser(), 'tok');
    const { hook, reportFailure } = setUp(`gone-${tone}`);
    act(() => hook.result.current.open('new'));
    const opening = shown(hook.result.current.shown);
    const held = pending<undefined>();
    let sent: Promise<void> = Promise.resolve();
    act(() => {
      sent = hook.result.current.run(
        opening,
        { title: '떠난 화면' },
        async () => {
          await held.promise;
          return answer();
        },
        undefined,
        { secret: (value) => ({ label: '초대 토큰', value: value.token }) },
      );
    });
    hook.unmount();
    await act(async () => {
      held.resolve(undefined);
      await sent;
    });

    expect(reportFailure).not.toHaveBeenCalled();
    expect(frameReports()).toEqual([
      expect.objectContaining({
        tone,
        title: `gone-${tone}`,
        text,
        ...(tone === 'done' ? { secret: { label: '초대 토큰', value: 'inv-1' } } : {}),
      }),
    ]);
    // The draft waits above the screen: the screen mounted again finds it.
    const { hook: again } = setUp(`gone-${tone}`);
    act(() => again.result.current.open('new'));
    if (tone === 'done') expect(again.result.current.shown?.kept).toBeUndefined();
    else expect(again.result.current.shown?.kept?.values).toEqual({ title: '떠난 화면' });
  });

  it('forgets reports and drafts when the member signs out', async () => {
    sessionStore.set(testUser(), 'tok');
    const { hook } = setUp('signout');
    act(() => hook.result.current.open('new'));
    const opening = shown(hook.result.current.shown);
    hook.unmount();
    await act(() =>
      hook.result.current.run(opening, { title: 'x' }, () => Promise.reject(new Error('거절'))),
    );
    expect(frameReports()).toHaveLength(1);
    act(() => sessionStore.set(null, ''));
    expect(frameReports()).toHaveLength(0);
    const { hook: again } = setUp('signout');
    act(() => again.result.current.open('new'));
    expect(again.result.current.shown?.kept).toBeUndefined();
  });
});
