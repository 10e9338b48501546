// SPDX-License-Identifier: GPL-3.0-or-later
// The lint of the extension and of its browser tests. Run from the repository's top folder with
// this file named (-c), so that tests/browser lies inside the lint's base folder (see Makefile).
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['**/node_modules/']},
  js.configs.recommended,
  {
    files: ['browser/extension/**/*.js'],
    languageOptions: {globals: {...globals.browser, ...globals.webextensions}},
    // The extension must never log: what it handles may be a password.
    rules: {'no-console': 'error'},
  },
  {files: ['browser/extension/page.js'], languageOptions: {sourceType: 'script'}},
  {files: ['browser/eslint.config.js'], languageOptions: {globals: {...globals.node}}},
  {
    // The tests run in node, and hand some of their functions to the pages and the extension.
    files: ['tests/browser/**/*.js'],
    languageOptions: {globals: {...globals.node, ...globals.browser, ...globals.webextensions}},
  },
  {
    // The test pages' own scripts.
    files: ['tests/browser/pages/**/*.js'],
    languageOptions: {globals: {...globals.browser}, sourceType: 'script'},
  },
  {rules: {'no-unused-vars': ['error', {caughtErrors: 'none'}]}},
];
