import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Classic zod would be shared into the entry script the moment one screen used it.
const ZOD = { name: 'zod', message: "Schemas use 'zod/mini'." };
const RAW_QUERY = {
  name: '@tanstack/react-query',
  importNames: ['useQuery', 'useQueries', 'useSuspenseQuery'],
  message: 'Read through core/api/read (useRead, useFormRead, useRawRead).',
};
const CORE_ONLY = {
  regex: '^(\\.\\./)+(operations|communication|app)(/|$)',
  message: 'core/ imports no screen and nothing from app/.',
};

export default tseslint.config(
  { ignores: ['dist/', 'build/', '**/node_modules/', 'client/public/'] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-explicit-any': 'error',
    },
  },
  // Flat config replaces a rule rather than merging it, so each layer lists every restriction it has.
  {
    files: ['client/src/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { paths: [ZOD, RAW_QUERY] }] },
  },
  {
    // A screen is a chunk of its own: it shares code only through core/ and the contract.
    files: ['client/src/operations/**/*.{ts,tsx}', 'client/src/communication/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [ZOD, RAW_QUERY],
          patterns: [
            {
              regex: '^\\.\\./(?!\\.\\./core/)',
              message: 'Screens never import each other; shared code lives in core/.',
            },
          ],
        },
      ],
    },
  },
  {
    // The core is what every screen builds on: it knows no screen and not the assembly in app/.
    files: ['client/src/core/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': ['error', { paths: [ZOD, RAW_QUERY], patterns: [CORE_ONLY] }],
    },
  },
  {
    // The one place where the query library's read hook is called: every read goes through the
    // rules written there (a failed read shows no old figures, a form keeps its basis).
    files: ['client/src/core/api/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { paths: [ZOD], patterns: [CORE_ONLY] }] },
  },
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Browser tests hand callbacks to page.evaluate, which run in the page.
    files: ['e2e/browser/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['shell/tests/fixtures/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
);
