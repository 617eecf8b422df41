import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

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
  {
    // Classic zod would be shared into the entry script the moment one screen used it.
    files: ['client/src/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        { paths: [{ name: 'zod', message: "Schemas use 'zod/mini'." }] },
      ],
    },
  },
  {
    // A screen is a chunk of its own: it shares code only through core/ and the contract.
    files: ['client/src/operations/**/*.{ts,tsx}', 'client/src/communication/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [{ name: 'zod', message: "Schemas use 'zod/mini'." }],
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
