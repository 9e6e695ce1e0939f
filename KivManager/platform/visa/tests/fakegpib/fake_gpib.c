/*
 * A stand-in for linux-gpib's library in the tests: one instrument whose
 * reads block until the test gives an answer (fake_gpib_answer) or the
 * timeout set with ibtmo passes, as a GPIB read of a silent instrument does.
 */
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#define ERR 0x8000
#define TIMO 0x4000
#define END 0x2000
#define EABO 6

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered = PTHREAD_COND_INITIALIZER;
static char answer[1024];
/* -1 means that no answer waits; 0 is an empty answer, which ends a read at once. */
static int answerLength = -1;
static int timeoutMs = 3000;
/* Kept per thread, so a call on one thread does not change the status another thread asks for. */
static __thread int sta;
static __thread int err;
static __thread long cnt;

/* Indexed by tmo - 5: a tmo of 11 gives limitMs[6], 1000 ms. Values outside 5 to 17 fall back to
   3000. */
static const int limitMs[] = {1, 3, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};

void fake_gpib_answer(const char* text)
{
    pthread_mutex_lock(&lock);
    answerLength = (int)strlen(text);
    if (answerLength > (int)sizeof answer)
        answerLength = (int)sizeof answer;
    memcpy(answer, text, (size_t)answerLength);
    pthread_cond_broadcast(&answered);
    pthread_mutex_unlock(&lock);
}

int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    (void)board; (void)pad; (void)sad; (void)eot; (void)eos;
    timeoutMs = tmo >= 5 && tmo <= 17 ? limitMs[tmo - 5] : 3000;
    return 1;
}
int ibonl(int ud, int v) { (void)ud; (void)v; return 0; }
int ibtmo(int ud, int tmo)
{
    (void)ud;
    pthread_mutex_lock(&lock);
    /* ibrd() works out its deadline once, at its start, so a change here counts from the next read
       on. */
    timeoutMs = tmo >= 5 && tmo <= 17 ? limitMs[tmo - 5] : 3000;
    pthread_mutex_unlock(&lock);
    return 0;
}
int ibeos(int ud, int v) { (void)ud; (void)v; return 0; }
int ibeot(int ud, int v) { (void)ud; (void)v; return 0; }
int ibwrt(int ud, const void* p, long n)
{
    (void)ud; (void)p;
    sta = 0;
    cnt = n;
    return sta;
}
int ibrd(int ud, void* buf, long n)
{
    (void)ud;
    pthread_mutex_lock(&lock);
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    /* The timed wait takes an absolute time whose tv_nsec must stay below one second: 800 ms plus
       a timeout of 300 ms becomes one more second and 100 ms. */
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    int rc = 0;
    /* A wait can wake without cause, so the answer itself is tested. While waiting, the lock is
       released, which lets fake_gpib_answer() in. */
    while (answerLength < 0 && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&answered, &lock, &until);
    /* The answer is looked at before the timeout, so one that arrives just at the deadline still
       counts. */
    if (answerLength >= 0) {
        const long take = answerLength < n ? answerLength : n;
        memcpy(buf, answer, (size_t)take);
        answerLength = -1;
        sta = END;
        cnt = take;
    } else {
        sta = ERR | TIMO;
        err = EABO;
        cnt = 0;
    }
    pthread_mutex_unlock(&lock);
    return sta;
}
int ibrsp(int ud, char* stb)
{
    (void)ud;
    *stb = 0;
    sta = 0;
    return sta;
}
int ThreadIbsta(void) { return sta; }
int ThreadIberr(void) { return err; }
long ThreadIbcntl(void) { return cnt; }
