// Demo mail: a few messages in the demo members' inboxes, among them one
// newsletter from outside whose HTML carries a script and a remote tracking image, and one plain
// text message with markup in it, as real mailboxes hold.
export interface SeedMessage {
  mailbox_id: string;
  from: string;
  to: string[];
  subject: string;
  body: string;
  html: string;
  /** Minutes before the workspace's start. */
  minutesAgo: number;
}

const NEWSLETTER_HTML =
  '<h2 style="font-family:sans-serif">12월 클라우드 요금 안내</h2>' +
  '<p style="font-family:sans-serif">이번 달 사용량 요약을 보내 드립니다.</p>' +
  '<img src="https://tracker.cloudbill.example/open.gif?u=seojin" width="1" height="1" alt="">' +
  '<script>parent.postMessage("mail-script-ran", "*"); document.body.dataset.ran = "yes";</script>' +
  '<p><a href="https://cloudbill.example/invoice" onclick="alert(1)">청구서 보기</a></p>';

export const SEED_MESSAGES: readonly SeedMessage[] = [
  {
    mailbox_id: 'member-1',
    from: 'billing@cloudbill.example',
    to: ['seojin.han@tarnwick.kr'],
    subject: '[CloudBill] 12월 사용 요금 안내',
    body: '12월 클라우드 요금 안내',
    html: NEWSLETTER_HTML,
    minutesAgo: 90,
  },
  {
    mailbox_id: 'member-1',
    from: 'doyun.park@tarnwick.kr',
    to: ['seojin.han@tarnwick.kr'],
    subject: '4분기 비용 정산 검토 요청',
    body: '대표님, 4분기 비용 정산 자료를 공유드립니다.\n<b>검토 기한</b>은 금요일입니다.\n\n박도윤 드림',
    html: '',
    minutesAgo: 240,
  },
  {
    mailbox_id: 'member-4',
    from: 'minji.choi@tarnwick.kr',
    to: ['junho.lee@tarnwick.kr'],
    subject: '고객 문의: 로그인 지연',
    body: '준호님, 오전부터 Quenda 로그인 지연 문의가 3건 들어왔습니다. 확인 부탁드립니다.',
    html: '',
    minutesAgo: 45,
  },
  {
    mailbox_id: 'member-5',
    from: 'partner@hanbit-logistics.example',
    to: ['minji.choi@tarnwick.kr'],
    subject: '배송 연동 일정 문의',
    body: '안녕하세요, 한빛물류 제휴팀입니다. 다음 주 연동 일정 확인 부탁드립니다.',
    html: '',
    minutesAgo: 300,
  },
  {
    mailbox_id: 'mbx-shared-support',
    from: 'customer.kim@example.com',
    to: ['support@quenda.kr'],
    subject: '결제 영수증 재발행 요청',
    body: '지난달 결제 영수증을 다시 받을 수 있을까요?',
    html: '',
    minutesAgo: 20,
  },
];
