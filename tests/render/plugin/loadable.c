/* A library that nothing links: the display test loads and unloads it on a
   thread of its own while a display opens. */
int trihop_loadable_answer(void) { return 42; }
