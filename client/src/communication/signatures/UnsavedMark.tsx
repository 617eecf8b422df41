/** Beside a form that holds typing while the server already stores something newer. */
export function UnsavedMark() {
  return <span className="badge amber">저장하지 않은 변경</span>;
}
