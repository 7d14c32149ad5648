import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'
import FileDropZone from './FileDropZone.vue'
import MeEditorImageView from './MeEditorImageView.vue'

afterEach(() => {
  document.body.innerHTML = ''
})

const messages = () => [...document.querySelectorAll('.el-message')].map((m) => m.textContent?.trim())

describe('MeEditorImageView', () => {
  it.each([
    ['报告.pdf', 'application/pdf', 2049, 'file', '3KB', '.confirm-icon'],
    ['shot.png', 'image/png', 1024, 'image', '1KB', '.confirm-picture'],
  ])('shows %s (%s, %i bytes) and confirms it as %s', async (name, type, bytes, kind, size, picture) => {
    const file = new File([new Uint8Array(bytes)], name, { type })
    const wrapper = mount(MeEditorImageView, { props: { file, modelValue: true }, attachTo: document.body })
    await flushPromises()
    const panel = document.querySelector('.confirm-send')!
    expect(panel.querySelector('.el-dialog__title')?.textContent).toBe('确认发送')
    expect(panel.querySelector('.confirm-name')?.textContent).toBe(file.name)
    expect(panel.querySelector('.confirm-size')?.textContent).toBe(size)
    expect(panel.querySelector(picture)).not.toBeNull()
    const button = [...panel.querySelectorAll('button')].find((b) => b.textContent?.trim() === '立即发送')!
    button.click()
    expect(wrapper.emitted('confirm')).toEqual([[kind]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    wrapper.unmount()
  })
})

/** A drag event carrying `transfer`, as the browser would fire it. */
function dragEvent(type: string, transfer: Partial<DataTransfer>): Event {
  const event = new Event(type, { bubbles: true, cancelable: true })
  Object.defineProperty(event, 'dataTransfer', { value: transfer })
  return event
}

function transferOf(files: File[], folders: boolean[] = files.map(() => false)): Partial<DataTransfer> {
  const items = folders.map((isDirectory) => ({ webkitGetAsEntry: () => ({ isDirectory }) }))
  return { types: ['Files'], files: files as unknown as FileList, items: items as unknown as DataTransferItemList }
}

function mountZone() {
  const dropped: File[] = []
  const Page = defineComponent(
    () => () => h('section', { class: 'page' }, [h('p', 'messages'), h(FileDropZone, { onDropFile: (f: File) => dropped.push(f) })]),
  )
  const wrapper = mount(Page, { attachTo: document.body })
  return { wrapper, dropped }
}

async function dropOnPage(transfer: Partial<DataTransfer>) {
  const { wrapper, dropped } = mountZone()
  wrapper.find('p').element.dispatchEvent(dragEvent('dragenter', transfer))
  await nextTick()
  const overlay = wrapper.find('.drop-zone')
  expect(overlay.text()).toBe('将文件放在此处')
  const over = dragEvent('dragover', transfer)
  overlay.element.dispatchEvent(over)
  expect(over.defaultPrevented).toBe(true)
  overlay.element.dispatchEvent(dragEvent('drop', transfer))
  await nextTick()
  expect(wrapper.find('.drop-zone').exists()).toBe(false)
  wrapper.unmount()
  return dropped
}

describe('FileDropZone', () => {
  it('covers the page while files are dragged over it and hands one dropped file on', async () => {
    const file = new File(['x'], 'a.png', { type: 'image/png' })
    expect(await dropOnPage(transferOf([file]))).toEqual([file])
  })

  it.each([
    ['two files', ['a.png', 'b.png'], [false, false], '暂时支持拖拽一张图片'],
    ['a folder', ['photos'], [true], '目前不支持文件夹拖拽功能'],
  ])('refuses %s', async (_, names, folders, message) => {
    const transfer = transferOf(
      names.map((name) => new File(['x'], name)),
      folders,
    )
    expect(await dropOnPage(transfer)).toEqual([])
    expect(messages()).toContain(message)
  })

  it('ignores drags of text', async () => {
    const { wrapper } = mountZone()
    wrapper.find('p').element.dispatchEvent(dragEvent('dragenter', { types: ['text/plain'] }))
    await nextTick()
    expect(wrapper.find('.drop-zone').exists()).toBe(false)
    wrapper.unmount()
  })
})
