// CostDialog's form: the schema its values pass, the starting values and the exact body it sends.
import * as z from 'zod/mini';
import { COST_CATEGORIES, type CostBody } from '@tarnwick/contract/finance';

export const DESCRIPTION_LIMIT = 300;

/**
 * The page's own validation (required, minimum, step, length) runs first; this repeats what can be
 * checked on the text so that a form submitted some other way never sends a body the page refused.
 */
export const costFormSchema = z.object({
  description: z.string().check(
    z.refine((text) => text.trim() !== '', '내역을 입력하세요.'),
    z.maxLength(DESCRIPTION_LIMIT, `내역은 ${DESCRIPTION_LIMIT}자 이내로 입력하세요.`),
  ),
  category: z.string(),
  amount: z
    .string()
    .check(
      z.refine(
        (text) => /^\d+(\.\d{1,4})?$/.test(text.trim()),
        '금액은 0 이상, 소수점 넷째 자리까지 입력하세요.',
      ),
    ),
  incurred_at: z.string().check(z.regex(/^\d{4}-\d{2}-\d{2}$/, '귀속일을 선택하세요.')),
  evidence: z.string(),
});

export type CostFormValues = z.infer<typeof costFormSchema>;

export function costFormDefaults(today: string): CostFormValues {
  return {
    description: '',
    category: COST_CATEGORIES[0],
    amount: '',
    incurred_at: today,
    evidence: '',
  };
}

/** The amount is entered in won: the rate is "1" and no currency is sent. */
export function toCostBody(values: CostFormValues): CostBody {
  return {
    description: values.description,
    category: values.category,
    amount: values.amount,
    incurred_at: `${values.incurred_at}T00:00:00+09:00`,
    evidence: values.evidence,
    fx_rate: '1',
    vat_included: true,
  };
}
