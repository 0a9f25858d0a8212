# ALTQ queues.
PROTOTYPE SECTION * pf-queue "Traffic-shaping queue";
