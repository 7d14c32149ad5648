// Lint rules of the UI: the recommended sets of ESLint, typescript-eslint and eslint-plugin-vue;
// formatting is Prettier's alone (eslint-config-prettier turns the overlapping rules off).
import js from '@eslint/js'
import { defineConfig } from 'eslint/config'
import prettier from 'eslint-config-prettier/flat'
import vue from 'eslint-plugin-vue'
import tseslint from 'typescript-eslint'

export default defineConfig(
  { ignores: ['dist/', 'net/push/gen/', 'public/', 'tools/emoji/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  vue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser, extraFileExtensions: ['.vue'], sourceType: 'module' } },
  },
  {
    rules: {
      // As tsc's noUnusedParameters: "_" marks a parameter kept for its position; a rest sibling names what the rest leaves out.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
    },
  },
  {
    files: ['**/*.vue'],
    rules: {
      // vue-tsc checks names in SFCs; this rule does not know the DOM's or TypeScript's globals.
      'no-undef': 'off',
      // Component names are the product's own ("Message", "Composer", "Editor").
      'vue/multi-word-component-names': 'off',
      // Every v-html is fed through sanitizeHtml (DOMPurify), and the e2e XSS corpus runs through them.
      'vue/no-v-html': 'off',
    },
  },
  {
    files: ['**/*.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: { module: 'writable', require: 'readonly' } },
  },
  prettier,
)
