import { Activity, ArrowUpRight, CircleCheck, ListTodo, Wallet } from 'lucide-react';
import { Link } from 'react-router';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type { Notice } from '@tarnwick/contract/home';
import type { Task } from '@tarnwick/contract/tasks';
import { hasPermission, useSession } from '../../core/api/client';
import { BrandArt } from '../../core/frame/Brand';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { formatSeoulDateTime, todaySeoul } from '../../core/ui/format';
import { KpiCard } from '../../core/ui/KpiCard';
import { EmptyState } from '../../core/ui/notices';
import { useHomeReads } from './api';
import { netRevenue, openTaskCount, seoulLongDate } from './figures';
import './home.css';

const FOCUS_LIMIT = 5;

/** A list under `items` when the read gave one; anything else counts as absent. */
function itemsOf<Item>(list: { items?: Item[] } | undefined): Item[] | undefined {
  return Array.isArray(list?.items) ? list.items : undefined;
}

function Banner() {
  return (
    <section className="workspace-banner" aria-label="Tarnwick 워크스페이스">
      <div className="banner-copy">
        <p className="eyebrow banner-brandline">Tarnwick HQ · Ideas, people, one flow</p>
        <h2>
          작업의 흐름은 간결하게,
          <br />
          <em>중요한 순간은 선명하게.</em>
        </h2>
        <p>운영, 재무, 팀의 대화를 하나로 연결합니다.</p>
      </div>
      <div className="banner-side">
        <span className="banner-orbit" aria-hidden="true" />
        <BrandArt place="banner" />
        <Link to="/settings" className="banner-link">
          연동 상태 확인
          <ArrowUpRight size={15} aria-hidden="true" />
        </Link>
      </div>
    </section>
  );
}

function ServiceStatus({ healthy, mail }: { healthy: boolean; mail: string | undefined }) {
  return (
    <Panel
      title="서비스 현황"
      action={
        <Link to="/monitoring" className="text-link">
          자세히 보기 ↗
        </Link>
      }
    >
      <div className="service-row">
        <span className="service-mark" aria-hidden="true">
          Q
        </span>
        <div>
          <strong>Quenda</strong>
          <small>AI 영상 현지화 플랫폼</small>
        </div>
        {healthy ? <Badge tone="green">운영 중</Badge> : <Badge>연동 대기</Badge>}
      </div>
      <div className="service-row">
        <span className="service-mark hq" aria-hidden="true">
          H
        </span>
        <div>
          <strong>Tarnwick HQ</strong>
          <small>중앙 워크스페이스 API</small>
        </div>
        <Badge tone="green">연결됨</Badge>
      </div>
      <p className="panel-note">{mail || '메일 제공자 확인 중'}</p>
    </Panel>
  );
}

function RecentNotices({ notices }: { notices: Notice[] | undefined }) {
  return (
    <Panel title="최근 공지" action={<Badge>TEAM</Badge>}>
      {notices && notices.length > 0 && (
        <div className="notices">
          {notices.map((notice) => (
            <article key={notice.id} className="notice">
              <small>{formatSeoulDateTime(notice.created_at)}</small>
              <h3>{notice.title}</h3>
              <p>{notice.body}</p>
            </article>
          ))}
        </div>
      )}
    </Panel>
  );
}

function FocusTasks({ tasks }: { tasks: Task[] | undefined }) {
  return (
    <Panel
      title="지금 집중할 업무"
      className="focus-panel"
      action={
        <Link to="/tasks" className="text-link">
          모든 업무 ↗
        </Link>
      }
    >
      {tasks && tasks.length > 0 ? (
        <ul className="focus-list">
          {tasks.slice(0, FOCUS_LIMIT).map((task) => (
            <li key={task.id} className="list-row">
              <span className="task-indicator" aria-hidden="true" />
              <strong>{task.title}</strong>
              <Badge>{task.status}</Badge>
            </li>
          ))}
        </ul>
      ) : (
        <EmptyState text="등록된 업무가 없습니다. 팀의 첫 업무를 만들어 보세요." />
      )}
    </Panel>
  );
}

export function HomeScreen() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  // Worked out at each drawing, so a screen left open past midnight moves to the new month.
  return user && <HomeDashboard today={todaySeoul()} user={user} />;
}

function HomeDashboard({ today, user }: { today: string; user: CurrentUser }) {
  const reads = useHomeReads(user, today);
  const status = reads.monitoring?.status;
  const healthy = status?.state === 'healthy';
  const tasks = itemsOf(reads.tasks);
  const revenue = netRevenue(hasPermission(user, 'finance:read'), reads.finance);
  return (
    <div className="home">
      <PageHeading
        title="좋은 하루예요, Tarnwick."
        description="팀과 서비스의 오늘을 한눈에 확인하세요."
        action={<span className="date-chip">{seoulLongDate(new Date())}</span>}
      />
      <Banner />
      <div className="kpi-grid">
        <KpiCard
          title="Quenda 서비스"
          value={healthy ? '정상' : '연동 대기'}
          note={
            status?.observed_at ? formatSeoulDateTime(status.observed_at) : '최근 수집 기록 없음'
          }
          icon={<Activity size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="처리 성공률"
          value="데이터 없음"
          note="작업 성공률 계측 필요"
          icon={<CircleCheck size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="이번 달 순매출"
          value={revenue.value}
          note={revenue.note}
          icon={<Wallet size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="진행 중 업무"
          value={openTaskCount(tasks)}
          note="팀과 함께 관리하는 업무"
          icon={<ListTodo size={18} aria-hidden="true" />}
        />
      </div>
      <div className="two-column">
        <ServiceStatus healthy={healthy} mail={reads.overview?.mail} />
        <RecentNotices notices={itemsOf(reads.notices)} />
      </div>
      <FocusTasks tasks={tasks} />
    </div>
  );
}
