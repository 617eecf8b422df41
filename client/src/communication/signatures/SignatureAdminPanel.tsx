import { useState } from 'react';
import type { ItemList } from '@tarnwick/contract/lists';
import type { SignatureContext, SignatureTemplate } from '@tarnwick/contract/signatures';
import type { TeamMember } from '@tarnwick/contract/team';
import { hasPermission, pathQuery, useSession } from '../../core/api/client';
import { useRead } from '../../core/api/read';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import { BRANDS } from '../../core/signatures/fields';
import { send, templatePath, TEMPLATES_PATH } from './api';
import { BrandPolicyForm } from './BrandPolicyForm';
import { EmployeeProfileForm } from './EmployeeProfileForm';
import { createTemplateBody, formOf, layoutKeys } from './adminForms';
import { TemplateEditForm } from './TemplateEditForm';
import { TEAM_PATH } from '../../core/api/paths';

/** The member list is the team screen's own cache entry. */

export function SignatureAdminPanel({
  context,
  templates,
  selectedTemplateId,
  onComplete,
}: {
  context: SignatureContext;
  templates: SignatureTemplate[];
  selectedTemplateId: string;
  onComplete: () => unknown;
}) {
  const { user } = useSession();
  const hrWriter = hasPermission(user, 'hr:write');
  const team = useRead(pathQuery<ItemList<TeamMember>>(TEAM_PATH, hrWriter));
  const [policyBrand, setPolicyBrand] = useState('tarnwick');
  const [result, setResult] = useState('');
  const [error, setError] = useState('');

  /** Buttons stay enabled while it runs: a repeated press is a repeated request. */
  const runAdminAction = async (action: () => Promise<unknown>) => {
    try {
      await action();
      void onComplete();
      setResult('서버에 반영했습니다.');
      setError('');
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const selected = templates.find(
    (template) => template.id === selectedTemplateId && !template.retired,
  );
  const live = templates.filter((template) => !template.retired);
  const policy = context.policies.find((own) => own.brand_id === policyBrand);
  const brandChoices = templates.filter(
    (template) => template.brand_id === policyBrand && template.published && !template.retired,
  );
  const members = team.data?.items ?? [];

  return (
    <details className="panel signature-admin">
      <summary>조직 서명 관리 · 별도 관리 권한</summary>
      <p className="caption">
        템플릿 생성은 검증된 여섯 가지 이메일 레이아웃을 사용합니다. 모든 관리 변경은 감사로그에
        기록됩니다.
      </p>
      <div className="signature-admin-grid">
        <form
          className="admin-block"
          onSubmit={(event) => {
            const form = formOf(event);
            void runAdminAction(() => send('POST', TEMPLATES_PATH, createTemplateBody(form)));
          }}
        >
          <h3>조직 템플릿 생성</h3>
          <label className="field">
            <span>이름</span>
            <input name="name" required maxLength={100} />
          </label>
          <label className="field">
            <span>레이아웃</span>
            <select name="layout" required>
              {layoutKeys(templates).map((key) => (
                <option key={key} value={key}>
                  {key}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span>설명</span>
            <input name="description" maxLength={300} />
          </label>
          <label className="check">
            <input type="checkbox" name="published" />
            생성과 동시에 게시
          </label>
          <div className="button-row">
            <button type="submit" className="primary">
              템플릿 생성
            </button>
          </div>
        </form>

        {selected && (
          <TemplateEditForm key={selected.id} template={selected} run={runAdminAction} />
        )}
      </div>

      <details className="admin-block admin-templates">
        <summary>미게시·게시 템플릿 관리</summary>
        <ul>
          {live.map((template) => (
            <li key={template.id}>
              <span>
                {template.name} · {template.published ? '게시' : '미게시'} · v{template.version}
              </span>
              <span className="button-row">
                <button
                  type="button"
                  onClick={() =>
                    void runAdminAction(() =>
                      send('PATCH', templatePath(template.id), { published: !template.published }),
                    )
                  }
                >
                  {template.published ? '게시 중지' : '게시'}
                </button>
                <button
                  type="button"
                  className="danger"
                  onClick={() =>
                    void runAdminAction(() => send('DELETE', templatePath(template.id)))
                  }
                >
                  폐기
                </button>
              </span>
            </li>
          ))}
        </ul>
      </details>

      <div className="admin-block">
        <h3>브랜드별 조직 정책</h3>
        <label className="field">
          <span>정책 브랜드</span>
          <select value={policyBrand} onChange={(event) => setPolicyBrand(event.target.value)}>
            {BRANDS.map((brand) => (
              <option key={brand.id} value={brand.id}>
                {brand.label}
              </option>
            ))}
          </select>
        </label>
        {policy && (
          <BrandPolicyForm
            key={policyBrand}
            policy={policy}
            choices={brandChoices}
            run={runAdminAction}
          />
        )}
      </div>

      {hrWriter && <EmployeeProfileForm members={members} run={runAdminAction} />}
      {result && (
        <p role="status" className="signature-result">
          {result}
        </p>
      )}
      {error && <ErrorNotice error={error} />}
    </details>
  );
}
