// Attachments: pictures, videos and files prepared, uploaded and sent; the paste and drop confirmation.
export { default as MeEditorImageView } from './MeEditorImageView.vue'
export { default as FileDropZone } from './FileDropZone.vue'
export { sendImages } from './images'
export { sendVideo } from './video'
export { sendChosenFile, sendFile } from './files'
export { base64toFile } from './dataUrl'
export { retryUploads } from './mediaSend'
export { confirmKind, type ConfirmKind } from './confirmPanel'
