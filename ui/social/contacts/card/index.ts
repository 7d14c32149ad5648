// The user card: opened at the pointer wherever an avatar is clicked.
export { registerUserCard } from './register'
