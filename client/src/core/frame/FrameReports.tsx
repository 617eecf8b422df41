import { CircleAlert, CircleCheck, CircleHelp, X } from 'lucide-react';
import { Link } from 'react-router';
import { dismissReport, useFrameReports, type ReportTone } from '../ui/reports';
import './frameTools.css';

const TONE_ICON: Record<ReportTone, typeof CircleCheck> = {
  done: CircleCheck,
  error: CircleAlert,
  unknown: CircleHelp,
};

/**
 * Where a write's outcome reaches the person after its screen is gone: a stack in the corner of the
 * frame, kept until dismissed. It is not itself a live region; each report was announced through
 * the page's one live region when it arrived, which a modal does not hide.
 */
export function FrameReports() {
  const reports = useFrameReports();
  if (reports.length === 0) return null;
  return (
    <section className="frame-reports" aria-label="작업 결과">
      {reports.map((report) => {
        const Icon = TONE_ICON[report.tone];
        return (
          <article key={report.id} className={`frame-report ${report.tone}`}>
            <Icon size={18} aria-hidden="true" />
            <div className="frame-report-body">
              <strong>{report.title}</strong>
              <p>{report.text}</p>
              {report.secret && (
                <p className="frame-report-secret">
                  <span>{report.secret.label}</span> <code>{report.secret.value}</code>
                </p>
              )}
              {report.tone !== 'done' && report.path && (
                <Link to={report.path} onClick={() => dismissReport(report.id)}>
                  작성하던 화면으로 이동
                </Link>
              )}
            </div>
            <button
              type="button"
              className="icon-button"
              aria-label={`${report.title} 알림 닫기`}
              onClick={() => dismissReport(report.id)}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </article>
        );
      })}
    </section>
  );
}
