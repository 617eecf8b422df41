import { useState } from 'react';
import type { AuditEvent } from '@tarnwick/contract/activity';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { DataTable, type Column } from '../../core/ui/DataTable';
import { formatSeoulDateTime } from '../../core/ui/format';
import { ErrorNotice, LoadingNotice } from '../../core/ui/notices';
import { useActivityPage } from './api';
import { nextOffset, pagerState, previousOffset, shortActor, shortTarget } from './pager';
import './activity.css';

const COLUMNS: readonly Column<AuditEvent>[] = [
  { header: '시각', cell: (event) => formatSeoulDateTime(event.at), className: 'activity-time' },
  { header: '행위', cell: (event) => event.action },
  { header: '사용자', cell: (event) => <code>{shortActor(event.actor_id)}</code> },
  { header: '대상', cell: (event) => <code>{shortTarget(event.target_id)}</code> },
  {
    header: '결과',
    cell: (event) => (
      <Badge tone={event.outcome === 'denied' ? 'amber' : 'green'}>{event.outcome}</Badge>
    ),
  },
];

export function ActivityScreen() {
  const [offset, setOffset] = useState(0);
  const page = useActivityPage(offset);
  const events = Array.isArray(page.data?.items) ? page.data.items : undefined;
  const pager = pagerState(offset, events?.length);

  return (
    <div className="activity">
      <PageHeading
        title="모든 중요한 변화의 기록"
        description="접근과 변경을 추적합니다. 문서 본문·비밀번호·메일 본문은 기록하지 않습니다."
      />
      {page.isError && <ErrorNotice error={page.error} />}
      <Panel title="감사 이벤트">
        <DataTable
          label="감사 이벤트"
          columns={COLUMNS}
          rows={events ?? []}
          rowKey={(event) => event.id}
        />
        {page.isPending && <LoadingNotice />}
        <nav className="pagination" aria-label="감사 이벤트 페이지">
          <button
            type="button"
            disabled={!pager.previous}
            onClick={() => setOffset(previousOffset(offset))}
          >
            이전
          </button>
          <span aria-live="polite">{pager.label}</span>
          <button
            type="button"
            disabled={!pager.next}
            onClick={() => setOffset(nextOffset(offset))}
          >
            다음
          </button>
        </nav>
      </Panel>
    </div>
  );
}
