// Favorites: the categories in the side list and the page of kept messages.
import { registerSideList } from '@/shell/slots'
import FavoriteCategories from './views/FavoriteCategories.vue'

export const loadFavoritePage = () => import('./views/FavoritePage.vue')

export function installFavorites(): void {
  registerSideList('favorites', FavoriteCategories)
}
