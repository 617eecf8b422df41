/** Lists arrive as an object with the array under `items`, in the server's order. */
export interface ItemList<Item> {
  items: Item[];
}
