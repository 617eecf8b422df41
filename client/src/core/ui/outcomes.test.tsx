import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/errors';
import { FormDialog } from './FormDialog';
import { announce } from './liveRegion';
import { useOutcomes } from './outcomes';
import { dismissReport, frameReports } from './reports';

function held<Answer>() {
  let settle: { resolve: (value: Answer) => void; reject: (error: Error) => void } = {
    resolve: () => {},
    reject: () => {},
  };
  const promise = new Promise<Answer>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

afterEach(() => {
  for (const report of frameReports()) dismissReport(report.id);
});

describe('useOutcomes', () => {
  it('keeps pending and results per subject: one success never clears another refusal', async () => {
    const { result } = renderHook(() => useOutcomes<string>());
    const [policy, publish] = [held<string>(), held<string>()];
    const runs: Promise<unknown>[] = [];
    act(() => {
      runs.push(result.current.run('policy', { label: '정책 저장' }, () => policy.promise));
      runs.push(
        result.current.run(
          'publish',
          { label: '게시', done: '서버에 반영했습니다.' },
          () => publish.promise,
        ),
      );
    });
    expect(result.current.of('policy').pending).toBe(true);
    expect(result.current.of('other').pending).toBe(false);

    await act(async () => {
      policy.reject(new ApiError('권한이 없습니다.', 403));
      publish.resolve('ok');
      await Promise.all(runs);
    });
    expect(result.current.of('policy')).toEqual({
      pending: false,
      tone: 'error',
      text: '권한이 없습니다.',
    });
    expect(result.current.of('publish')).toEqual({
      pending: false,
      tone: 'done',
      text: '서버에 반영했습니다.',
    });
  });

  it('lets the latest run of a subject own its line', async () => {
    const { result } = renderHook(() => useOutcomes<number>());
    const [first, second] = [held<string>(), held<string>()];
    const runs: Promise<unknown>[] = [];
    act(() => {
      runs.push(result.current.run(7, { label: '일시중지' }, () => first.promise));
      runs.push(
        result.current.run(7, { label: '일시중지', done: '중지했습니다.' }, () => second.promise),
      );
    });
    await act(async () => {
      second.resolve('ok');
      first.reject(new Error('요청 실패 (500)'));
      await Promise.all(runs);
    });
    expect(result.current.of(7)).toMatchObject({ tone: 'done', text: '중지했습니다.' });
  });

  it('sends the outcome to the frame once the screen is gone, an unknown one as unknown', async () => {
    const { result, unmount } = renderHook(() => useOutcomes<string>());
    const lost = held<string>();
    let run: Promise<unknown> = Promise.resolve();
    act(() => {
      run = result.current.run('m-4', { label: '퇴사 처리 · 윤가은' }, () => lost.promise);
    });
    unmount();
    await act(async () => {
      lost.reject(new ApiError('응답 없음', null, 'unknown'));
      await run;
    });
    expect(frameReports()).toEqual([
      expect.objectContaining({ tone: 'unknown', title: '퇴사 처리 · 윤가은', text: '응답 없음' }),
    ]);
  });
});

describe('announce', () => {
  const region = () => document.body.querySelector('[aria-live="polite"]');

  it('speaks outside an open modal, and says an identical notice again', async () => {
    // The region exists before the modal opens, as it does once anything was said on the page.
    announce('화면을 열었습니다.');
    render(
      <FormDialog open onOpenChange={() => {}} title="업무">
        <p>양식</p>
      </FormDialog>,
    );
    await screen.findByRole('dialog');
    act(() => {
      announce('업무를 저장했습니다.');
      announce('업무를 저장했습니다.');
    });
    const live = region();
    expect(live?.closest('[aria-hidden="true"]')).toBeNull();
    expect(live?.closest('#root')).toBeNull();
    expect([...(live?.children ?? [])].slice(-2).map((line) => line.textContent)).toEqual([
      '업무를 저장했습니다.',
      '업무를 저장했습니다.',
    ]);
  });
});
