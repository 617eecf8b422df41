import { useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import type { RenderedSignature, SignaturePreference } from '@tarnwick/contract/signatures';
import { copySignature, saveSignatureHtml } from '../../core/signatures/copySignature';
import { send, TEST_SEND_PATH, TEST_SEND_REREADS, VARIANTS_PATH } from './api';
import { rereadPaths } from '../../core/api/write';
import { useOpenings } from '../../core/ui/openings';
import { thenReread } from './actionResults';
import { TestSendForm } from './TestSendForm';

export const OUTPUT_SUCCESS = {
  variant: '개인 서명을 복제했습니다. 메일 작성의 서명 목록에서 선택할 수 있습니다.',
  richCopy: '서식과 텍스트를 복사했습니다. 붙여넣는 메일 앱에 따라 로고가 생략될 수 있습니다.',
  sourceCopy: 'HTML 소스를 복사했습니다. CID 로고는 첨부 파일이 있는 MIME에서 표시됩니다.',
  testSend:
    '테스트 큐에 등록했습니다. 작업자가 처리하면 샌드박스 보낸 편지함에서 확인할 수 있습니다.',
};

/** Runs an action and reports it on the panel's result and error lines. */
export type PanelAction = (action: () => unknown, success: string | null) => Promise<void>;

/** What leaves the editor: a personal copy, the clipboard, an HTML file and a test mail. */
export function SignatureOutputs({
  editing,
  answer,
  current,
  previewReady,
  previewFailed,
  runAction,
  onCopyMade,
}: {
  editing: SignaturePreference;
  /** The preview in sight, possibly of the previous preference while the next one loads. */
  answer: RenderedSignature | undefined;
  /** The preview of the preference as it is now, once it has arrived. */
  current: RenderedSignature | undefined;
  previewReady: boolean;
  previewFailed: boolean;
  runAction: PanelAction;
  onCopyMade: () => unknown;
}) {
  const [copyName, setCopyName] = useState('나의 서명');
  const [sourceShown, setSourceShown] = useState(false);
  // Each press of "미리보기 메일 보내기" is an opening of its own (0: none shown); a send closes only
  // the opening it was sent from, never one opened after it.
  const tests = useOpenings();
  const [testOpening, setTestOpening] = useState(0);
  const cache = useQueryClient();

  const openTest = () => setTestOpening(tests.begin());
  const closeTest = () => {
    tests.end();
    setTestOpening(0);
  };

  const makeCopy = () =>
    runAction(
      () =>
        thenReread(() => send('POST', VARIANTS_PATH, { ...editing, name: copyName }), onCopyMade),
      OUTPUT_SUCCESS.variant,
    );

  const testSend = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const opening = testOpening;
    const form = new FormData(event.currentTarget);
    void runAction(async () => {
      // A test mail lands in the sandbox's sent folder and the send queue.
      await thenReread(
        () =>
          send('POST', TEST_SEND_PATH, {
            ...editing,
            recipient: String(form.get('recipient') ?? ''),
            confirmed: form.get('confirmed') !== null,
          }),
        () => rereadPaths(cache, TEST_SEND_REREADS),
      );
      if (tests.isCurrent(opening)) closeTest();
    }, OUTPUT_SUCCESS.testSend);
  };

  return (
    <>
      <div className="button-row signature-copy-name">
        <label className="field">
          <span>복제 이름</span>
          <input
            value={copyName}
            maxLength={100}
            onChange={(event) => setCopyName(event.target.value)}
          />
        </label>
        <button
          type="button"
          disabled={answer === undefined || copyName === ''}
          onClick={() => void makeCopy()}
        >
          서명 복제
        </button>
      </div>
      <div className="button-row">
        <button
          type="button"
          disabled={!previewReady}
          onClick={() =>
            current && void runAction(() => copySignature(current, false), OUTPUT_SUCCESS.richCopy)
          }
        >
          서식 있는 서명 복사
        </button>
        <button
          type="button"
          disabled={current === undefined}
          onClick={() =>
            current && void runAction(() => copySignature(current, true), OUTPUT_SUCCESS.sourceCopy)
          }
        >
          HTML 소스 복사
        </button>
        <button
          type="button"
          disabled={current === undefined}
          onClick={() => current && void runAction(() => saveSignatureHtml(current), null)}
        >
          HTML 파일 저장
        </button>
        <button
          type="button"
          aria-expanded={sourceShown}
          onClick={() => setSourceShown((shown) => !shown)}
        >
          HTML 소스 보기
        </button>
      </div>
      {sourceShown && (
        <textarea
          readOnly
          rows={6}
          aria-label="서명 HTML 소스"
          className="signature-source"
          value={answer?.html ?? ''}
        />
      )}
      <div className="button-row">
        <button type="button" disabled={!previewReady || previewFailed} onClick={openTest}>
          미리보기 메일 보내기
        </button>
      </div>
      {testOpening !== 0 && (
        <TestSendForm key={testOpening} onSubmit={testSend} onClose={closeTest} />
      )}
    </>
  );
}
