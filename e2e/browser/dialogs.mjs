// Every dialog and form that writes, as one table shared by the accessibility suite (which opens
// each and checks it) and the fault suite (which drives each write through a late, a refused and,
// where the write carries a request id, a lost answer). A screen that gains one adds a row here.
import { CEO } from './harness.mjs';

export const button = (name) => (scope) => scope.getByRole('button', { name, exact: true }).first();

// By element, not role: an open dialog hides the table from the accessibility tree.
const memberButton = (member, name) => (scope) =>
  scope.locator('tr').filter({ hasText: member }).getByRole('button', { name, exact: true });

/** A field filled with the text of one opening; `read` gives back what the field holds. */
const textField = (label) => ({
  enter: (form, text) => form.getByLabel(label, { exact: true }).fill(text),
  read: (form) => form.getByLabel(label, { exact: true }).inputValue(),
});

/** A text box by its accessible name, where a checkbox or a select has the same label. */
const textBox = (name) => ({
  enter: (form, text) => form.getByRole('textbox', { name, exact: true }).fill(text),
  read: (form) => form.getByRole('textbox', { name, exact: true }).inputValue(),
});

// A select's name takes in its options' text too, so its label is matched as a prefix.
const selectField = (label) => ({
  enter: (form, value) => form.getByLabel(label).selectOption(value),
  read: (form) => form.getByLabel(label).inputValue(),
});

const SIGNATURES = '/settings/email/signatures';
const signatureDetail = (page) => page.getByRole('region', { name: '개인 서명 설정' });
// The organisation forms sit in a disclosure: its summary opens and closes them all.
const adminSummary = (scope) => scope.getByText('조직 서명 관리 · 별도 관리 권한');
const closeAdmin = (page) => adminSummary(page.getByRole('main')).click();
const adminPanel = (page) => page.locator('.signature-admin');
const adminForm = (heading) => (page) =>
  page.locator('form').filter({ has: page.getByRole('heading', { name: heading }) });

/**
 * Each row: its screen (`path`, "signin" before sign-in) and the steps that open it from the main
 * landmark (the last one shows it). A form on the page rather than a dialog names itself with
 * `form` and how it is put away with `close`; a dialog is the page's one dialog, closed with Escape.
 *
 * A row that writes says, under `write`: the field that tells one opening from another with a value
 * for each, what else a valid form needs (`fill`), its submit button, its request as the server logs
 * it (`call`), the text that reports a success whose opening was closed or left (`done`), where a
 * refusal shows when not in the form itself (`refusedIn`), and how the next opening is reached when
 * it is not the dialog closed and opened again (`next`).
 */
export const DIALOGS = [
  {
    name: 'invitation signup',
    path: 'signin',
    open: [button('초대 토큰으로 가입')],
    // The sign-in screen keeps one failure slot and one "joined" state for itself, across
    // openings, and gives the accept no request id: it has no row of the fault suite.
  },
  {
    name: 'new task',
    path: '/tasks',
    open: [button('새 업무')],
    write: {
      field: textField('제목'),
      values: ['늦게 저장될 업무', '두 번째로 연 업무'],
      submit: '저장',
      call: ['POST', '/tasks'],
      done: '업무를 저장했습니다.',
    },
  },
  {
    name: 'task edit',
    path: '/tasks',
    open: [(scope) => scope.locator('.task-card').first()],
    write: {
      field: textField('제목'),
      values: ['늦게 고쳐질 업무', '두 번째로 고친 업무'],
      submit: '저장',
      call: ['PATCH', '/tasks/'],
      done: '업무를 저장했습니다.',
    },
  },
  {
    name: 'team invitation',
    path: '/team',
    open: [button('팀원 초대')],
    write: {
      field: textField('회사 이메일'),
      values: ['late.invite@tarnwick.kr', 'second.invite@tarnwick.kr'],
      submit: '초대 토큰 생성',
      call: ['POST', '/invitations'],
      done: '초대 토큰을 만들었습니다.',
    },
  },
  {
    name: 'HR record',
    path: '/team',
    open: [memberButton('윤가은', '인사 정보')],
    write: {
      field: textField('인사 평가'),
      values: ['늦게 저장될 평가', '두 번째 평가'],
      submit: '저장',
      call: ['PATCH', '/team/'],
      done: '인사 정보를 저장했습니다.',
    },
  },
  {
    name: 'member access',
    path: '/team',
    open: [memberButton('정하늘', '접근권한')],
    write: {
      field: selectField('역할'),
      values: ['ENGINEER', 'FINANCE'],
      submit: '권한 적용 및 세션 회수',
      call: ['PATCH', '/team/'],
      done: '접근권한을 변경했습니다.',
    },
  },
  {
    name: 'finance cost',
    path: '/finance',
    open: [button('비용 등록')],
    write: {
      field: textField('내역'),
      values: ['늦게 등록될 비용', '두 번째 비용'],
      fill: async (form) => {
        await form.getByLabel('금액 (KRW)').fill('120000');
        await form.getByLabel('증빙 참조').fill('영수증 2026-1216');
      },
      submit: '등록',
      call: ['POST', '/finance/costs'],
      done: '비용을 등록했습니다.',
    },
  },
  {
    name: 'document policy',
    path: '/documents',
    open: [
      (scope) => scope.getByRole('button', { name: /2026 인사 평가 기준\.md/ }),
      button('문서 접근권한'),
    ],
    write: {
      field: textField('허용 역할 (쉼표 구분)'),
      values: ['HR', 'HR, FINANCE'],
      submit: '정책 저장',
      call: ['PUT', '/documents/'],
      done: '문서 정책을 저장했습니다.',
      // The refusal goes on the screen's message line; the dialog stays open as it was.
      refusedIn: (page) => page.locator('main .error'),
    },
  },
  {
    name: 'mail compose',
    path: '/mail',
    open: [button('메일 작성')],
    write: {
      field: textField('제목'),
      values: ['늦게 보내질 메일', '두 번째 메일'],
      fill: async (form) => {
        await form.getByLabel('보내는 사람 (From)').waitFor();
        await form.getByLabel('받는 사람 (쉼표 구분)').fill('junho.lee@tarnwick.kr');
        await form.getByLabel('본문').fill('본문');
      },
      submit: '테스트 큐로 보내기',
      call: ['POST', '/mail'],
      done: '메일 요청이 처리되었습니다.',
      requestId: true,
    },
  },
  {
    name: 'mail campaign',
    path: '/mail',
    open: [button('캠페인'), button('새 캠페인')],
    write: {
      field: textField('캠페인 이름'),
      values: ['늦게 만들어질 캠페인', '두 번째 캠페인'],
      fill: async (form) => {
        await form.getByLabel('보내는 사람 (From)').waitFor();
        await form.getByLabel('제목', { exact: true }).fill('점검 안내');
        await form.getByLabel('수신자 이메일 (줄 또는 쉼표 구분)').fill('junho.lee@tarnwick.kr');
        await form.getByLabel('본문').fill('점검 일정을 안내드립니다.');
      },
      submit: '초안 만들기',
      call: ['POST', '/campaigns'],
      done: '캠페인을 만들었습니다.',
    },
  },
  {
    name: 'chat conversation',
    path: '/chat',
    open: [button('채널 / DM 만들기')],
    write: {
      field: textField('이름'),
      values: ['늦게-만들어질-채널', '두-번째-채널'],
      fill: async (form) => {
        await form.getByLabel('대화 유형').selectOption('group');
        await form.getByLabel('참여자 (여러 명 선택 가능)').selectOption('4');
      },
      submit: '만들기',
      call: ['POST', '/channels'],
      done: '대화 공간을 만들었습니다.',
    },
  },
  {
    name: 'my signature',
    path: SIGNATURES,
    open: [],
    form: signatureDetail,
    close: async () => {},
    write: {
      field: textBox('업무 전화'),
      values: ['02-555-0101', '02-555-0202'],
      submit: '기본 서명으로 설정',
      call: ['PUT', '/email/signatures/preferences'],
      done: '서버에 기본 서명을 저장했습니다.',
      // Another sending identity is another preference being edited.
      next: (page) => page.getByLabel('서명 발신 계정').selectOption('member-1-quenda'),
    },
  },
  {
    name: 'signature test send',
    path: SIGNATURES,
    open: [button('미리보기 메일 보내기')],
    form: (page) => page.locator('form.signature-test-send'),
    close: (page) =>
      page.locator('form.signature-test-send').getByRole('button', { name: '닫기' }).click(),
    write: {
      field: textField('본인 계정 이메일'),
      values: [CEO.email, 'second.send@tarnwick.kr'],
      fill: (form) => form.getByLabel('로컬 테스트 큐로 전송하는 데 동의합니다').check(),
      submit: '확인 후 테스트 발송',
      call: ['POST', '/email/signatures/test-send'],
      done: '테스트 큐에 등록했습니다. 작업자가 처리하면 샌드박스 보낸 편지함에서 확인할 수 있습니다.',
      // The panel's one error line stands below the form.
      refusedIn: signatureDetail,
    },
  },
  {
    name: 'signature template',
    path: SIGNATURES,
    open: [adminSummary],
    form: adminForm('조직 템플릿 생성'),
    close: closeAdmin,
    write: {
      field: textField('이름'),
      values: ['늦게 만들어질 템플릿', '두 번째 템플릿'],
      submit: '템플릿 생성',
      call: ['POST', '/email/signatures/templates'],
      done: '서버에 반영했습니다.',
      refusedIn: adminPanel,
      // One form for every new template: the next one is typed into it again.
      next: async () => {},
    },
  },
  {
    name: 'signature template edit',
    path: SIGNATURES,
    open: [adminSummary],
    form: adminForm(/^선택한 템플릿 편집/),
    close: closeAdmin,
    write: {
      field: textField('템플릿 이름'),
      values: ['늦게 저장될 이름', '두 번째 이름'],
      submit: '새 버전 저장',
      call: ['PATCH', '/email/signatures/templates/'],
      done: '서버에 반영했습니다.',
      refusedIn: adminPanel,
      next: async (page) => {
        await page
          .getByRole('region', { name: '서명 템플릿' })
          .getByRole('button', { name: /Tarnwick 한 줄/ })
          .click();
        // The edit form follows the chosen card once its preview names the template.
        await page.waitForFunction(() =>
          [...document.querySelectorAll('form input[name="name"]')].some(
            (input) => input.defaultValue === 'Tarnwick 한 줄',
          ),
        );
      },
    },
  },
  {
    name: 'signature policy',
    path: SIGNATURES,
    open: [adminSummary],
    form: (page) => page.locator('form.signature-policy'),
    close: closeAdmin,
    write: {
      field: textField('회사명'),
      values: ['늦게 저장될 회사명', '두 번째 회사명'],
      submit: '정책 저장',
      call: ['PUT', '/email/signatures/policies/'],
      done: '서버에 반영했습니다.',
      refusedIn: adminPanel,
      next: (page) => page.getByLabel('정책 브랜드').selectOption('quenda'),
    },
  },
  {
    name: 'employee profile',
    path: SIGNATURES,
    open: [adminSummary],
    form: adminForm('직원 업무용 프로필 등록 · CEO/HR 전용'),
    close: closeAdmin,
    write: {
      field: textField('업무 전화'),
      values: ['02-555-0303', '02-555-0404'],
      submit: '직원 업무 프로필 저장',
      call: ['PATCH', '/email/signatures/profiles/'],
      done: '서버에 반영했습니다.',
      refusedIn: adminPanel,
      // The employee is the form's one select.
      next: (page) =>
        adminForm('직원 업무용 프로필 등록 · CEO/HR 전용')(page)
          .getByRole('combobox')
          .selectOption({ index: 1 }),
    },
  },
];

/** The rows of one screen. */
export const dialogsOf = (path) => DIALOGS.filter((row) => row.path === path);

/** Shows the row's dialog or form and gives it back. */
export async function openRow(page, row) {
  for (const step of row.open) await step(page.getByRole('main')).click();
  const shown = row.form ? row.form(page) : page.getByRole('dialog');
  await shown.waitFor();
  return shown;
}

/** Puts the row's dialog or form away again. */
export async function closeRow(page, row, shown) {
  if (row.close) return row.close(page);
  await page.keyboard.press('Escape');
  await shown.waitFor({ state: 'detached' });
}
