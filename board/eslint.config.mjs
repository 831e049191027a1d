// ESLint for the board's JavaScript: the page's and the worker's modules (src/), the tools, the
// tests and the load benchmark. Run from the tree's root (the ctest board_lint does):
//   node board/node_modules/eslint/bin/eslint.js -c board/eslint.config.mjs --max-warnings 0 \
//     board tests/board bench/board
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['board/node_modules/', 'board/vendor/'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      eqeqeq: 'error',
      'no-shadow': 'error',
      'no-implicit-coercion': 'error',
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'all' }],
      'object-shorthand': 'error',
      curly: ['error', 'multi-or-nest', 'consistent'],
    },
  },
  {
    files: ['board/src/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      // What board/tools/join-modules.mjs joins into the classic scripts the broker serves.
      'no-restricted-syntax': ['error',
        { selector: 'ImportDeclaration[source.value!=/^\\.\\/[\\w-]+\\.js$/]', message: 'import from ./file.js only' },
        { selector: 'ImportDefaultSpecifier, ImportNamespaceSpecifier', message: 'import { names } only' },
        { selector: 'ExportDefaultDeclaration, ExportAllDeclaration', message: 'export declarations only' },
        { selector: 'ExportNamedDeclaration[declaration=null]', message: 'export declarations only' },
        { selector: 'ExportNamedDeclaration > VariableDeclaration[kind!="const"]', message: 'export const only' },
        { selector: 'ExportNamedDeclaration > VariableDeclaration[declarations.length>1]', message: 'one name an export' },
        { selector: 'ImportExpression', message: 'no import()' },
      ],
    },
  },
  {
    files: ['board/src/worker.js'],
    languageOptions: { globals: { ...globals.worker } },
  },
  {
    // Node, and functions that run in the page (puppeteer's evaluate).
    files: ['board/tools/**', 'board/*.mjs', 'tests/board/**', 'bench/board/**'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
