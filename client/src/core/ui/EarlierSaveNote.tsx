/**
 * Shown in a form opened while an earlier save of the same item was still on its way: the form
 * starts from what that save sent, which the server may not hold yet (or may refuse).
 */
export function EarlierSaveNote({ shown }: { shown: boolean }) {
  return shown ? (
    <p className="panel-note earlier-save" role="status">
      이전 저장이 아직 진행 중입니다. 저장 중인 값으로 시작했으며, 서버의 최신 값과 다를 수
      있습니다.
    </p>
  ) : null;
}
