import type { IncomingMessage } from 'node:http';
import type { z } from 'zod';
import { BODY_TOO_LARGE, HttpError } from './errors.ts';

export const DEFAULT_BODY_LIMIT = 1024 * 1024;
export const NOT_JSON = '요청 본문을 읽을 수 없습니다. JSON 형식이 아닙니다.';

export async function readBody(
  request: IncomingMessage,
  limit = DEFAULT_BODY_LIMIT,
): Promise<Buffer> {
  const declared = Number(request.headers['content-length']);
  if (declared > limit) throw new HttpError(413, BODY_TOO_LARGE);
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const buffer = chunk as Buffer;
    size += buffer.length;
    if (size > limit) throw new HttpError(413, BODY_TOO_LARGE);
    chunks.push(buffer);
  }
  return Buffer.concat(chunks);
}

/** The words a refusal uses for a field; a field not listed is called by its key. */
const FIELD_LABELS: Record<string, string> = {
  title: '제목',
  subject: '제목',
  body: '본문',
  quoted_body: '인용문',
  name: '이름',
  email: '이메일',
  recipient: '받는 사람',
  recipients: '수신자',
  to: '받는 사람',
  password: '비밀번호',
  otp: '인증 코드',
  code: '인증 코드',
  incident_id: '인시던트 번호',
  assignee_id: '담당자',
  status: '상태',
  priority: '우선순위',
  due: '마감일',
  sensitive: '인사 정보',
  description: '설명',
  notice: '안내 문구',
  company_name: '회사명',
  company_name_en: '영문 회사명',
  social_links: '소셜 링크',
  label: '링크 이름',
  url: '링크 주소',
  members: '참여자',
  projects: '프로젝트',
  roles: '역할',
  permissions: '권한',
  reaction: '반응',
  action: '작업',
  allowed_template_ids: '허용 템플릿',
  brand_id: '브랜드',
  channel_id: '대화방',
  classification: '보안 등급',
  confirmed: '확인 여부',
  consent: '수신동의',
  deleted: '삭제 여부',
  download: '다운로드 허용',
  draft: '임시 저장 여부',
  draft_id: '임시 저장 메일',
  editable_fields: '수정 가능 항목',
  field_visibility: '항목 표시 설정',
  folder: '메일 폴더',
  forced_template_id: '지정 템플릿',
  from_email: '보내는 주소',
  identity_id: '보내는 사람',
  in_reply_to: '답장 대상 메일',
  kind: '종류',
  layout_key: '레이아웃',
  link_style: '링크 모양',
  locale: '언어',
  mailbox_id: '메일함',
  message_kind: '메일 종류',
  mfa_required: '인증 앱 필수 여부',
  mode: '모드',
  overrides: '개인 설정',
  parent_id: '원본 메시지',
  pinned: '고정 여부',
  private: '비공개 여부',
  published: '게시 여부',
  purpose: '목적',
  read: '읽음 표시',
  refresh_token: '갱신 토큰',
  request_id: '요청 번호',
  required: '필수 여부',
  required_fields: '필수 항목',
  role: '역할',
  selection: '서명 선택',
  send_at: '예약 시간',
  signature_id: '서명',
  token: '토큰',
};

// 은/는 and 을/를 follow the last syllable: with a final consonant the first form, else the second.
function particle(word: string, [withFinal, without]: [string, string]): string {
  const last = word.codePointAt(word.length - 1) ?? 0;
  if (last < 0xac00 || last > 0xd7a3) return `${word}${withFinal}(${without})`;
  return word + ((last - 0xac00) % 28 !== 0 ? withFinal : without);
}

const HANGUL = /[\uac00-\ud7a3]/;

/**
 * One Korean sentence for the first problem of a refused body, which the client shows as it stands:
 * a message written in Korean where the schema gives one, otherwise the field's limit in words.
 */
export function refusalText(issue: z.core.$ZodIssue): string {
  if (HANGUL.test(issue.message)) return issue.message;
  // A bad record key or set element, or a body matching no form of a union: the inner problem that
  // got furthest into the body says best what is wrong.
  const inner =
    issue.code === 'invalid_union'
      ? issue.errors.flat()
      : issue.code === 'invalid_key' || issue.code === 'invalid_element'
        ? issue.issues
        : [];
  const deepest = inner
    .filter((nested) => nested.code !== 'unrecognized_keys')
    .sort((a, b) => b.path.length - a.path.length)[0];
  if (deepest) return refusalText({ ...deepest, path: [...issue.path, ...deepest.path] });
  const key = [...issue.path]
    .reverse()
    .find((part) => typeof part === 'string' && part in FIELD_LABELS);
  const first = issue.path.find((part) => typeof part === 'string');
  const label =
    typeof key === 'string'
      ? (FIELD_LABELS[key] ?? key)
      : typeof first === 'string'
        ? first
        : '요청';
  if (issue.code === 'too_big') {
    const max = Number(issue.maximum);
    return issue.origin === 'string'
      ? `${particle(label, ['은', '는'])} ${max.toLocaleString('ko-KR')}자 이하로 입력하세요.`
      : `${particle(label, ['은', '는'])} ${max.toLocaleString('ko-KR')}개까지 보낼 수 있습니다.`;
  }
  if (issue.code === 'too_small' && issue.origin === 'string')
    return Number(issue.minimum) <= 1
      ? `${particle(label, ['을', '를'])} 입력하세요.`
      : `${particle(label, ['은', '는'])} ${Number(issue.minimum)}자 이상 입력하세요.`;
  if (issue.code === 'invalid_format' && issue.format === 'email')
    return '올바른 이메일 주소를 입력하세요.';
  // A field left out (or sent as null where text is wanted) is missing, not malformed.
  if (issue.code === 'invalid_type' && /received (undefined|null)$/.test(issue.message))
    return `${particle(label, ['을', '를'])} 입력하세요.`;
  return `${label} 값이 올바르지 않습니다.`;
}

/** Malformed input answers 422 with a Korean `detail` naming the first problem. */
export function parseJsonBody<Schema extends z.ZodType>(
  raw: Buffer,
  schema: Schema,
): z.infer<Schema> {
  let value: unknown = {};
  if (raw.length > 0) {
    try {
      value = JSON.parse(raw.toString('utf8'));
    } catch {
      throw new HttpError(422, NOT_JSON);
    }
  }
  const result = schema.safeParse(value);
  if (!result.success) {
    const [first] = result.error.issues;
    throw new HttpError(422, first ? refusalText(first) : NOT_JSON);
  }
  return result.data;
}
