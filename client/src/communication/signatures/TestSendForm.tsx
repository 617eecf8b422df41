import type { FormEvent } from 'react';

/** The confirmation before a test mail: the user's own address and consent, checked by the page. */
export function TestSendForm({
  onSubmit,
  onClose,
}: {
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  onClose: () => void;
}) {
  return (
    <form className="signature-test-send" onSubmit={onSubmit}>
      <h3>테스트 발송 확인</h3>
      <p>본인 계정 주소만 허용됩니다. 외부 발송은 비활성 상태입니다.</p>
      <label className="field">
        <span>본인 계정 이메일</span>
        <input type="email" name="recipient" required maxLength={320} />
      </label>
      <label className="check">
        <input type="checkbox" name="confirmed" required />
        로컬 테스트 큐로 전송하는 데 동의합니다
      </label>
      <div className="button-row">
        <button type="submit" className="primary">
          확인 후 테스트 발송
        </button>
        <button type="button" onClick={onClose}>
          닫기
        </button>
      </div>
    </form>
  );
}
