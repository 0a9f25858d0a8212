# URL database and web filtering (the database is a common definition).
PROTOTYPE SECTION * web-filter "Web filter";
PROTOTYPE SECTION svcatd "URL categorisation daemon" IS alone-application {
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}
