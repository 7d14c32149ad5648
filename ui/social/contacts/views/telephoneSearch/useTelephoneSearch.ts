// A telephone search box's state: the number typed and the user it found.
import { ref } from 'vue'
import type { Row } from '@/db'
import { searchByTelephone } from '../../friendActions'

export function useTelephoneSearch() {
  const text = ref('')
  const found = ref<Row | null>(null)

  async function search() {
    if (!text.value.trim()) return
    try {
      found.value = await searchByTelephone(text.value)
    } catch (e) {
      console.error('手机号搜索失败', e)
    }
  }

  return { text, found, search }
}
