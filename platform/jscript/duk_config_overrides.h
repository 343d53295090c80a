/* Our additions to Duktape's stock configuration: the interrupt counter and
 * the execution-timeout check, which asks the heap's owner (script_heap.cpp)
 * whether the script may go on. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) ScriptHeapTimeoutCheck((udata))
/* Called by the regexp matcher after each step (a line CMakeLists.txt adds
 * to it): every 65536 steps it asks the same question and stops a
 * backtracking regexp with the executor's own error. The answer stays "stop"
 * (script_heap.h), and the executor's check is brought forward to its next
 * instruction, so a script that catches the error is stopped there. */
#define SCRIPT_HEAP_REGEXP_STEP_CHECK(thr, steps) \
	do { \
		if (((steps) & 0xFFFFUL) == 0 && ScriptHeapTimeoutCheck((thr)->heap->heap_udata)) { \
			(thr)->interrupt_init -= (thr)->interrupt_counter; \
			(thr)->interrupt_counter = 0; \
			DUK_ERROR_RANGE((thr), "execution timeout"); \
		} \
	} while (0)
#if defined(__cplusplus)
extern "C" {
#endif
duk_bool_t ScriptHeapTimeoutCheck(void *udata);
#if defined(__cplusplus)
}
#endif
