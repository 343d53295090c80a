/* Our additions to Duktape's stock configuration: the interrupt counter and
 * the execution-timeout check, which asks the heap's owner (script_heap.cpp)
 * whether the script may go on. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) ScriptHeapTimeoutCheck((udata))
#if defined(__cplusplus)
extern "C" {
#endif
duk_bool_t ScriptHeapTimeoutCheck(void *udata);
#if defined(__cplusplus)
}
#endif
