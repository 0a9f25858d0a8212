# Resolvers and name server lists (the name server in nameserver.cdf).
PROTOTYPE SECTION * resolver "Name resolver";
PROTOTYPE SECTION * ns-list "List of name servers";
