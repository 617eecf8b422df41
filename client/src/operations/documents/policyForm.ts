// PolicyDialog's form: the grades offered, the fields preset from the policy read, and the exact
// body that replaces the policy.
import * as z from 'zod/mini';
import { CLASSIFICATIONS, type DocumentPolicy } from '@tarnwick/contract/documents';

export const policyFormSchema = z.object({
  classification: z.string(),
  roles: z.string(),
  users: z.string(),
  download: z.boolean(),
});
export type PolicyFormValues = z.infer<typeof policyFormSchema>;

/**
 * The grades in the order offered. A grade the server holds that is not among them is offered
 * too, first, so that saving the form unchanged does not silently regrade the document.
 */
export function classificationChoices(current: string): readonly string[] {
  return (CLASSIFICATIONS as readonly string[]).includes(current)
    ? CLASSIFICATIONS
    : [current, ...CLASSIFICATIONS];
}

/** Split at every comma, trimmed, empty pieces dropped, order kept: " , ," is no entry at all. */
export function splitList(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

const listOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.map((item) => String(item)) : [];

export function policyFormDefaults(policy: DocumentPolicy): PolicyFormValues {
  return {
    classification: String(policy.classification),
    roles: listOf(policy.roles).join(', '),
    users: listOf(policy.users).join(', '),
    download: policy.download === true,
  };
}

/** The whole policy: PUT replaces what the server holds. */
export function toPolicyBody(values: PolicyFormValues): DocumentPolicy {
  return {
    classification: values.classification,
    roles: splitList(values.roles),
    users: splitList(values.users),
    download: values.download,
  };
}
